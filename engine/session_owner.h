#pragma once
// What a recovery session asks of the window that owns it.

#include <cstdint>
#include <filesystem>

#include "engine/messages.h"

namespace pendrel {

class ISessionOwner {
public:
    virtual ~ISessionOwner() = default;
    // A message sent to the owner (progress, record counts, page state); returns its result.
    virtual std::intptr_t SendMessage(UserMessage message, std::uintptr_t wParam, std::intptr_t lParam) = 0;
    // A message posted to the owner, handled after the current call (UM_ABORTPROCESS on a full disk).
    virtual void PostMessage(UserMessage message, std::uintptr_t wParam, std::intptr_t lParam) = 0;
    // The session's temporary folder (UM_GETTEMPFOLDER).
    virtual std::filesystem::path TemporaryFolder() = 0;
};

}  // namespace pendrel
