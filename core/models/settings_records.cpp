/*
 * Builds the default settings; the other members keep the initialisers of the struct.
 */
#include "core/models/settings_records.h"

#include "core/models/names.h"

namespace mirrovane {

CloneSettings default_clone_settings() {
    CloneSettings settings;
    settings.defaultProfilesRoot = path_to_text(default_profiles_root());
    return settings;
}

}  // namespace mirrovane
