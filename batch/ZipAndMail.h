// Zip and e-mail: the archive of shell commands "email" and "emailplus" goes to the user's
// mail program as the attachment of a new message and is then removed from its place.
#pragma once

#include <string>

class ICompressView;

// Hides the window, hands archivePath to the mail program through the view (body text: the
// archive's file name) and makes sure the archive is gone from archivePath afterwards
// (attributes cleared first; failures ignored). Shows nothing on failure; returns whether the
// mail program took the message, which the runner does not look at.
bool ZipAndMail(ICompressView& view, const std::string& archivePath);
