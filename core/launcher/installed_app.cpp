/*
 * Writes one program record as a JSON object through the caller's writer, its members in a fixed
 * order and its two enums as the text to_text gives them.
 */
#include "core/launcher/installed_app.h"

namespace mirrovane::launcher {

void write_installed_app(json::Writer& writer, const InstalledApp& app) {
    writer.begin_object();
    writer.member_string("name", app.name);
    writer.member_string("executablePath", app.executablePath);
    writer.member_string("desktopEntryOrShortcut", app.desktopEntryOrShortcut);
    writer.member_string("appId", app.appId);
    // A missing icon becomes null and the key stays, so a reader finds iconPath in each object.
    if (app.iconPath) writer.member_string("iconPath", *app.iconPath);
    else writer.member_null("iconPath");
    writer.member_string("engine", to_text(app.engine));
    writer.member_string("recommendedStrategy", to_text(app.recommendedStrategy));
    writer.member_string("compatibilityNoteEn", app.compatibilityNoteEn);
    writer.member_string("compatibilityNoteTr", app.compatibilityNoteTr);
    writer.member_bool("isVerifiedCompatible", app.isVerifiedCompatible);
    writer.end_object();
}

}  // namespace mirrovane::launcher
