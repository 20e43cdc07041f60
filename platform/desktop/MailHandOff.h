// Handing a file to the user's mail program as the attachment of a new message
// (xdg-email), and the folder that keeps such attachments until the mail program has read them.
#pragma once

#include <string>

// Starts a new message in the user's mail program through xdg-email: address (when not
// empty) as recipient, subject (when not empty), body text and one attachment (when not
// empty). Blocks until xdg-email ends, keeping the windows alive through PumpMessages.
// True when xdg-email was found and reported success. The attachment is left where it is.
bool SendMailWithAttachment(const std::string& address, const std::string& subject, const std::string& body,
    const std::string& attachment);

// TempFolder() + "tarnwell-mail/".
std::string MailFolder();

// Hands the archive at archivePath to the mail program with its file name as body text.
// xdg-email returns before the mail program has read the attachment, so the archive is
// first moved into a new folder of its own inside MailFolder(), keeping its name; it is
// removed there by CleanupMailFolder a day later. When xdg-email is missing or fails, or
// the archive cannot be moved, the archive is deleted at once and false comes back;
// nothing is shown either way.
bool HandArchiveToMail(const std::string& archivePath);

// Deletes what lies in MailFolder() longer than maxAgeSeconds (one day by default). The
// program calls it at start. Does nothing when the folder is not the user's own.
void CleanupMailFolder(long maxAgeSeconds = 24 * 60 * 60);

// The mail program to run instead of xdg-email (tests use a script); empty restores
// xdg-email found on PATH.
void SetMailProgram(const std::string& program);
