// The HTML list of archives and their random passwords that a packing run with
// "Auto add random password" writes and opens at its end. The file is readable by its owner only.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

class TAutoGenPasswordListReport {
public:
    // Creates folder (mode 0700) when missing, picks the first free name
    // "PwdListYYMMDD_HHMMSS.html", "PwdListYYMMDD_HHMMSS(1).html", ... for the local time now,
    // creates that file with mode 0600 and writes the header. A blank folder means the settings
    // folder. Throws EFCreateError / EWriteError (platform/core/Streams.h) on failure.
    explicit TAutoGenPasswordListReport(const std::string& folder);
    TAutoGenPasswordListReport(const std::string& folder, std::time_t now);

    // Appends one numbered row; a password that is blank after trimming adds nothing.
    void AddRow(const std::string& archiveName, const std::string& password);
    void WriteFooter();
    // Appends text and CR LF, re-creating the file (mode 0600) when it has gone.
    void AppendText(const std::string& text);

    const std::string& FileName() const { return FFileName; }
    int32_t RowCount() const { return FRowCount; }

private:
    void WriteHeader(std::time_t now);

    std::string FFileName;
    int32_t FRowCount = 0;
};

// Password/ in the per-user settings folder; trailing "/".
std::string PasswordReportFolder();

// The product's web site, linked from the report's footer: [Default] "SiteUrl" of the
// settings file when it holds an http or https address, else TarnwellSiteUrl.
inline constexpr const char* TarnwellSiteUrl = "https://tarnwell.example.org/";
std::string ProductSiteUrl();

// A link to a local file: "file://" and the percent-encoded absolute path (a relative path is
// only percent-encoded). Unreserved characters and "/" stay as they are.
std::string FileUrlOf(const std::string& path);
