#pragma once
// What the core reports about a clone: its runtime state, its disk use and the
// doctor's findings. Output only.

#include <cstdint>
#include <optional>
#include <string>

#include "core/text/timestamp.h"
#include "core/text/uuid.h"

namespace mirrovane {

struct RuntimeStatus {
    bool isRunning = false;
    std::optional<std::uint32_t> pid;
    std::uint64_t memoryBytes = 0;
    std::uint64_t processCount = 0;
    std::optional<Timestamp> startedAt;

    friend bool operator==(const RuntimeStatus&, const RuntimeStatus&) = default;
};

struct StorageBreakdown {
    std::uint64_t shortcutBytes = 0;
    std::uint64_t profileDataBytes = 0;
    std::uint64_t iconBytes = 0;
    std::uint64_t profileFileCount = 0;
    bool shortcutExists = false;
    bool profileExists = false;
    std::uint64_t totalBytes = 0;

    friend bool operator==(const StorageBreakdown&, const StorageBreakdown&) = default;
};

struct DoctorIssue {
    Uuid cloneId;
    std::string cloneName;
    std::string severity;  // "error" or "warning"
    std::string message;

    friend bool operator==(const DoctorIssue&, const DoctorIssue&) = default;
};

}  // namespace mirrovane
