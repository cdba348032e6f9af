// Creating one to five clones from one request.

#include <algorithm>

#include "core/models/names.h"
#include "core/models/settings_json.h"
#include "core/storage/create_clone.h"
#include "core/text/unicode.h"
#include "desktop/commands/clone_view.h"
#include "desktop/commands/command_families.h"

namespace mirrovane::commands {

namespace {

constexpr unsigned largest_batch = 5;

unsigned batch_size(std::optional<std::uint8_t> requested) {
    if (!requested) return 1;
    return std::clamp<unsigned>(*requested, 1, largest_batch);
}

// The request for clone `number` of a batch of `count`: a single clone is
// made exactly as asked; in a batch each is numbered, and only the first one
// keeps a named profile folder (the others take their default folders).
CloneCreateSpec numbered_request(const CloneCreateSpec& request, unsigned number, unsigned count) {
    CloneCreateSpec copy = request;
    if (count < 2) return copy;
    const std::string suffix = std::to_string(number);
    copy.name = std::string(text::trim(request.name)) + " #" + suffix;
    copy.iconStyle.badgeText = std::string(text::trim(request.iconStyle.badgeText)) + suffix;
    if (number >= 2) copy.customProfileDirectory.reset();
    return copy;
}

}  // namespace

CommandReply create_clone_cmd(const CommandArguments& arguments) {
    TRY_ASSIGN(const CloneCreateSpec request, arguments.record("spec", &clone_create_spec_from_value));
    TRY_ASSIGN(const std::optional<std::uint8_t> requested, arguments.small_count("batchCount"));
    const unsigned count = batch_size(requested);
    const std::filesystem::path root = data_root();
    // A folder named by hand is checked before any clone is made; the
    // default folders are new.
    if (request.customProfileDirectory && !text::trim(*request.customProfileDirectory).empty()) {
        CloneInstance chosen;
        chosen.eraseDataOnExit = request.eraseDataOnExit;
        chosen.profileDirectoryPath = std::string(text::trim(*request.customProfileDirectory));
        if (auto refused = chosen_profile_refusal(arguments, "spec", chosen.profileDirectoryPath))
            return unexpected(*refused);
        if (chosen.eraseDataOnExit)
            if (auto refused = ephemeral_profile_refusal(arguments, "spec", chosen)) return unexpected(*refused);
    }
    std::vector<CloneView> views;
    for (unsigned number = 1; number <= count; ++number) {
        TRY_ASSIGN(const CloneInstance clone, create_clone(root, numbered_request(request, number, count)));
        views.push_back(build_clone_view(clone));
    }
    return respond_clone_views(views);
}

}  // namespace mirrovane::commands
