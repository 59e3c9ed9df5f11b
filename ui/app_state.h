#pragma once
// Process-wide state of the desktop program and its fixed names.

#include <QString>

namespace pendrel::ui {

// True while a recovery, the display of a tree item or a page of records runs.
extern bool g_busy;
// True while the display of a tree item or a page of records runs.
extern bool g_listFilling;
// True while a save runs.
extern bool g_saving;

inline constexpr const char* kApplicationTitle = "Pendrel";
// Name of the single-instance lock file in the user's runtime folder.
inline constexpr const char* kInstanceLockName = "Pendrel_{6C1F0A52-93D4-4E8B-A7C2-5B1E9D0F3A47}";
// The manual, an HTML file beside the program.
inline constexpr const char* kHelpFileName = "Pendrel.html";
// The page of the manual about saving.
inline constexpr const char* kSavingHelpTopic = "using-pendrel";

// The product's web page and mail addresses.
inline constexpr const char* kHomepageUrl = "https://pendrel.example/";
inline constexpr const char* kSalesMail = "mailto:sales@pendrel.example";
inline constexpr const char* kSupportMail = "mailto:support@pendrel.example";

// Texts of the frame's messages.
inline constexpr const char* kAlreadyRunning = "An instance of the Pendrel software is already running.";
inline constexpr const char* kStopCurrentProcess = "Please, stop the current process.";
inline constexpr const char* kConfirmClose = "Are you sure, you want to close this application?";
inline constexpr const char* kUserAborted = "User has aborted the process.";
inline constexpr const char* kConfirmStop = "Do you really want to stop the current process?";

// The message shown when the manual is missing.
QString HelpFileMissingText();

}  // namespace pendrel::ui
