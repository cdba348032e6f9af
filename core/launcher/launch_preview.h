#pragma once
// The launch command as one line of POSIX shell text, for reading and copying
// only: the variables the launch adds, the program and its arguments, with
// secret-looking values masked and credentials inside addresses hidden.

#include <string>
#include <string_view>

#include "core/models/clone_instance.h"

namespace mirrovane::launcher {

// Never fails. Variable names that are not plain shell names are quoted as
// well as their values, so a name holding "=" or a blank cannot read as
// another assignment.
std::string preview_launch_command(const CloneInstance& clone);

// "scheme://user:password@host" becomes "scheme://***@host"; text before the
// scheme (an option name) stays. A value without "://" or without an "@"
// after it is returned unchanged.
std::string redact_proxy_credentials(std::string_view value);

// '' for the empty word; a word of ASCII letters, digits and - . / : = \ _
// unchanged; anything else in single quotes, each quote written as '\''.
std::string shell_quote(std::string_view word);

}  // namespace mirrovane::launcher
