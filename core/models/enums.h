/*
 * Defines the enumerations and, for each, a table of text forms tied to it by position. to_text
 * casts a value to an index and looks it up in the table that EnumNames selects for its type.
 * Reading goes the other way: the index of the name found is cast back to the enumerator. An
 * enumerator and its name must therefore be added, moved or removed together.
 */
#pragma once
// The closed sets of choices that describe a clone. Stored and exchanged only
// as their text forms (the variant names below, exactly as spelled).

#include <array>
#include <string_view>

namespace mirrovane {

enum class CloneKind { AppInstance, WebApp };
enum class DetectedEngine { Chromium, Electron, VscodeFamily, Gecko, QtOrTelegram, NativeDesktop };
enum class LaunchStrategy { AutoDetect, ChromiumProfile, ElectronProfile, GeckoProfile, HomeOverride, NativeLaunch };
// None is an ordinary choice with its own text form, "none"; it does not stand for a missing
// value.
enum class BadgeStyle { OutlinedLabel, CornerPill, BottomBanner, TopRightTag, RingOnly, None };
enum class AppearanceMode { FollowSystem, Light, Dark };
enum class ProxyScheme { Http, Https, Socks5 };

// Text forms in declaration order; the index is the enumerator's value.
template <class E>
struct EnumNames;

template <>
struct EnumNames<CloneKind> {
    static constexpr std::array<std::string_view, 2> names{"appInstance", "webApp"};
};
template <>
struct EnumNames<DetectedEngine> {
    static constexpr std::array<std::string_view, 6> names{"chromium", "electron",     "vscodeFamily",
                                                           "gecko",    "qtOrTelegram", "nativeDesktop"};
};
template <>
struct EnumNames<LaunchStrategy> {
    static constexpr std::array<std::string_view, 6> names{"autoDetect",   "chromiumProfile", "electronProfile",
                                                           "geckoProfile", "homeOverride",    "nativeLaunch"};
};
template <>
struct EnumNames<BadgeStyle> {
    static constexpr std::array<std::string_view, 6> names{"outlinedLabel", "cornerPill", "bottomBanner",
                                                           "topRightTag",   "ringOnly",   "none"};
};
template <>
struct EnumNames<AppearanceMode> {
    static constexpr std::array<std::string_view, 3> names{"followSystem", "light", "dark"};
};
template <>
struct EnumNames<ProxyScheme> {
    static constexpr std::array<std::string_view, 3> names{"http", "https", "socks5"};
};

// Worked out at compile time where the value is constant: AppearanceMode::Dark is 2, so names[2]
// gives "dark". The index is not range checked, so the value must be a declared enumerator.
template <class E>
constexpr std::string_view to_text(E value) {
    return EnumNames<E>::names[static_cast<std::size_t>(value)];
}

}  // namespace mirrovane
