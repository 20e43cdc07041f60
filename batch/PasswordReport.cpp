/*
 * Writes an HTML page that lists archives with their generated passwords. The page is built from
 * fixed line templates whose <%...%> placeholders are filled by case-insensitive replacement. The
 * constructor creates the file and writes the header, each AddRow appends one table row, and
 * WriteFooter closes the tables and the page, so the page is complete only once the footer is
 * written last. Every write goes through AppendText, which opens, appends and closes the file each
 * time, so no descriptor is held between calls.
 */
#include "batch/PasswordReport.h"

#include "lang/SettingsLocation.h"
#include "lang/TextUtil.h"
#include "platform/core/AppFolders.h"
#include "platform/core/Streams.h"
#include "platform/core/SysIo.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const CRLF = "\r\n";

const char* const kTableTop
    = R"(<table width="100%" border="0" cellspacing="0" cellpadding="0"><!--width="100%"-->)";
const char* const kSpacerRow = R"(<tr><td height="7"></td></tr>)";

const std::initializer_list<const char*> kHeaderLines = {
    "<!-- Header Start -->",
    "<html>",
    "<head>",
    "<title><%twTitle%></title>",
    "<!-- Css Start -->",
    "<STYLE type=text/css>",
    "body { font-family: sans-serif, Verdana, Arial, Helvetica; font-size: 8pt }",
    "td { font-family: sans-serif, Verdana, Arial, Helvetica; font-size: 8pt }",
    "a:active { color: #0000CC; text-decoration: none }",
    "a:link { color: #0000CC; text-decoration: none }",
    "a:visited { color: #0000FF; text-decoration: none }",
    "a:hover { color: #0000FF; text-decoration: underline }",
    ".TableTitle { font-weight: bold; text-align: center; font-size: 10pt }",
    ".ReportTitle { font-weight: bold; font-size: 13pt }",
    ".TableTitleRow { background-color: #C8D6E5; font-weight: bold; text-align: center }",
    ".TableRowOdd { background-color: #FFFFFF;}",
    ".TableRowEven { background-color: #EEEEEE;}",
    ".SectionTitle { font-weight: bold; text-align: center; font-size: 10pt; background-color: #6699CC; "
    "color: "
    "#FFFFFF }",
    "</STYLE>",
    "<!-- Css End -->",
    "</head>",
    "<!-- Body CMD Start -->",
    R"(<body bgcolor="#FFFFFF" text="#000000" leftmargin="0" topmargin="0" bottommargin="0" marginwidth="0" marginheight="0" rightmargin="0">)",
    "<center>",
    "<!-- Body CMD End -->",
    "<!-- ReportTitle Start -->",
    R"(<div align="center">)",
    R"(<table border="0" cellpadding="0" cellspacing="0" width="100%" bgcolor="#e3e3e3" align="center" valign="middle" nowrap><!--width="100%"-->)",
    "<tr>",
    R"(<td align="center">)",
    R"(<span class="ReportTitle">&nbsp;<%twReportTitle%>&nbsp;</span></td>)",
    "</tr>",
    "</table>",
    "</div>",
    kTableTop,
    kSpacerRow,
    kSpacerRow,
    "</table>",
    "<!-- ReportTitle End -->",
    "<!-- ReportTime Start -->",
    R"(<table width="100%" border=0 cellpadding=1 cellspacing=1><!--width="100%"-->)",
    "<tr>",
    R"(<td valign="top" align="left" width="440"> </td>)",
    R"(<td valign="top" align="right" width="444">&nbsp;<%twGeneratedTime%></td>)",
    "</tr>",
    "</table>",
    kTableTop,
    kSpacerRow,
    "</table>",
    "<br>",
    "<!-- ReportTime End -->",
    "<!-- SectionTitle End -->",
    R"(<div align="center">)",
    R"(<table border="0" cellpadding="0" cellspacing="0" width="90%" bgcolor="#6699CC"><!--width="90%"-->)",
    "<tr>",
    R"(<td class="SectionTitle" nowrap>&nbsp;<%twSectionTitle%>&nbsp;</td>)",
    "</tr>",
    "</table>",
    "</div>",
    "<br>",
    R"(<table width="90%" border=0 cellpadding=1 cellspacing=1><!--width="90%"-->)",
    "<tr>",
    R"(<td valign="top" align="left" width="45%"> </td>)",
    R"(<td valign="top" align="right" width="45%"></td>)",
    "</tr>",
    "</table>",
    R"(<table width="90%" border="0" cellspacing="0" cellpadding="0">)",
    kSpacerRow,
    "</table>",
    "<br>",
    "<!-- SectionTitle End -->",
    "<!-- TableTitle Start -->",
    R"(<span class="TableTitle">&nbsp;<%twTableTitle%>&nbsp;</span><br>)",
    "&nbsp;&nbsp;",
    "<!-- SectionTitle End -->",
    R"(<table border=0 bgcolor="#000000" cellspacing=0 cellpadding=0 width="90%"><!--width="90%"-->)",
    "<tr>",
    "<td>",
    R"(<table border=0 cellspacing=1 cellpadding=2 width="100%">)",
    R"(<tr class="TableTitleRow">)",
    R"(<td width="47">&nbsp;&nbsp;</td>)",
    R"(<td width="445">&nbsp;<%twColumn2Caption%>&nbsp;</td>)",
    R"(<td width="288" align="center">&nbsp;<%twColumn3Caption%>&nbsp;</td>)",
    "</tr>",
    "<!-- Header End -->",
};

const std::initializer_list<const char*> kFooterLines = {
    "<!-- Footer Start -->",
    "</table>",
    "</td>",
    "</tr>",
    "</table><br>",
    "</center>",
    R"(<div align="center">)",
    "<center>",
    R"(<table border="0" cellpadding="0" cellspacing="0" width="90%" bgcolor="#E3E3E3"><!--width="90%"-->)",
    "<tr>",
    R"(<td align="center" width="55%">&nbsp;<%twAppInfo%></td>)",
    R"(<td align="center" width="35%">&nbsp;<%twSiteUrl%></td>)",
    "</tr>",
    "</table><br><br>",
    "</center>",
    "</div>",
    "</body>",
    "</html>",
    "<!-- Footer End -->",
};

// One table row; each "%s" is replaced by Odd or Even to choose the row's CSS class.
const std::initializer_list<const char*> kRowLines = {
    "<!-- TableRow%s Start-->",
    R"(<tr class="TableRow%s">)",
    R"(<td width="47"><%twColumn1Item%></td>)",
    R"(<td width="445"><%twColumn2Item%></td>)",
    R"(<td width="288" align="center"><%twColumn3Item%></td>)",
    "</tr>",
    "<!-- TableRow%s End-->",
};

const char* const kFileNameCell
    = R"(<!--TWfilename Start--><a href="<%FZIPFullNAME%>" target=_blank><%FZIPFullNAME%></a><!--TWfilename End-->)";
const char* const kPasswordCell
    = "<b><font color=red><!--TWpassword Start--><%TWPASSWORDD%><!--TWpassword End--></font></b>";

// Every occurrence of what (letter case ignored) replaced by with; inserted text is not searched again.
std::string ReplaceAllNoCase(const std::string& text, const std::string& what, const std::string& with)
{
    // An empty pattern would match at every position, so the text is returned as it is.
    if (what.empty())
        return text;
    std::string out;
    size_t i = 0;
    // Matching resumes after the replaced span, so replacing "aa" in "aaa" with "b" gives "ba".
    while (i < text.size()) {
        bool match = i + what.size() <= text.size();
        for (size_t k = 0; match && k < what.size(); ++k)
            match = LowerAsciiChar(text[i + k]) == LowerAsciiChar(what[k]);
        if (match) {
            out += with;
            i += what.size();
        } else {
            out += text[i++];
        }
    }
    return out;
}

// Lines are separated by CR LF; trailing adds one more after the last line as well.
std::string JoinLines(std::initializer_list<const char*> lines, bool trailing)
{
    std::string s;
    bool first = true;
    for (const char* line : lines) {
        if (!first)
            s += CRLF;
        s += line;
        first = false;
    }
    if (trailing)
        s += CRLF;
    return s;
}

// t as local time in a strftime format.
std::string LocalTimeText(std::time_t t, const char* format)
{
    std::tm tm {};
    localtime_r(&t, &tm);
    char buf[128];
    // strftime returns 0 when the text does not fit the buffer, which gives an empty string.
    size_t n = std::strftime(buf, sizeof buf, format, &tm);
    return std::string(buf, n);
}

std::string ShortDateTimeText(std::time_t t)
{
    return LocalTimeText(t, "%x %X");
}

std::string StampText(std::time_t t)
{
    // Two-digit year, month and day, an underscore, then hours, minutes and seconds, all
    // zero-padded: 13 characters that sort in time order within one century.
    return LocalTimeText(t, "%y%m%d_%H%M%S");
}

bool IsBlank(const std::string& s)
{
    // Bytes up to the space character, control characters included, count as blank; bytes of 0x80
    // and above do not, since c is unsigned.
    for (unsigned char c : s)
        if (c > ' ')
            return false;
    return true;
}

void WriteOrThrow(int fd, const std::string& data, const std::string& fileName)
{
    if (!WriteAll(fd, data)) {
        // errno is saved before close, which may overwrite it; the descriptor is closed before
        // throwing so the error path leaks nothing.
        const int err = errno;
        ::close(fd);
        throw EWriteError("Cannot write to " + fileName + ": " + std::strerror(err), err);
    }
}

} // namespace

std::string FileUrlOf(const std::string& path)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out = (!path.empty() && path[0] == '/') ? "file://" : "";
    for (unsigned char c : path) {
        bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'
            || c == '.' || c == '_' || c == '~' || c == '/';
        if (keep) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    return out;
}

// Only composes the path; the folder is created by the report's constructor when a caller passes
// this path to it.
std::string PasswordReportFolder()
{
    // The reports hold passwords in the clear: they belong to the user who made them.
    return ConfigFolder() + "Password/";
}

TAutoGenPasswordListReport::TAutoGenPasswordListReport(const std::string& folder)
    : TAutoGenPasswordListReport(folder, std::time(nullptr))
{
}

TAutoGenPasswordListReport::TAutoGenPasswordListReport(const std::string& folder, std::time_t now)
{
    // A folder made only of whitespace and control bytes falls back to the settings folder.
    std::string dir = IsBlank(folder) ? ConfigFolder() : IncludeTrailingSlash(folder);
    // The report holds passwords in the clear: only its owner may enter a folder made for it.
    ForceDirectories(dir, 0700);

    const std::string base = "PwdList" + StampText(now);
    const std::string ext = ".html";
    // O_EXCL makes choosing the free name and claiming it one step, so a second run in the
    // same second, or a planted link, never makes us write into someone else's file.
    for (int n = 0;; ++n) {
        std::string name = n == 0 ? dir + base + ext : dir + base + "(" + std::to_string(n) + ")" + ext;
        // The mode passed to open is reduced by the umask, so the fchmod below sets exactly 0600.
        int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::fchmod(fd, 0600);
            ::close(fd);
            FFileName = name;
            break;
        }
        // Only a taken name moves on to the next one; n runs from 0 to 9999, so the suffixes (1)
        // to (9999) are tried before giving up, and any other error, such as a missing permission,
        // throws at once.
        if (errno != EEXIST || n >= 9999) {
            int err = errno;
            throw EFCreateError("Cannot create file \"" + name + "\". " + std::strerror(err), err);
        }
    }
    // The header goes in only after the name is claimed; AppendText reopens the file by that name.
    WriteHeader(now);
}

void TAutoGenPasswordListReport::AppendText(const std::string& text)
{
    // The first open has no O_CREAT, so an existing report is appended to; only when that open
    // fails is the file created again with mode 0600.
    int fd = ::open(FFileName.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        fd = ::open(FFileName.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        int err = errno;
        throw EFCreateError("Cannot create file \"" + FFileName + "\". " + std::strerror(err), err);
    }
    WriteOrThrow(fd, text + CRLF, FFileName);
    // close can report a write failure that the file system deferred, so its result is checked
    // too.
    if (::close(fd) != 0)
        throw EWriteError("Cannot write to " + FFileName + ": " + std::strerror(errno), errno);
}

void TAutoGenPasswordListReport::WriteHeader(std::time_t now)
{
    const std::string title = "Random Password List generated by Tarnwell";
    std::string s = JoinLines(kHeaderLines, true);
    s = ReplaceAllNoCase(s, "<%twTitle%>", title);
    s = ReplaceAllNoCase(s, "<%twReportTitle%>", title);
    // The locale's date-time text is escaped before it goes into markup; the fixed texts need no
    // escaping.
    s = ReplaceAllNoCase(s, "<%twGeneratedTime%>", "Generated on: " + HtmlEscape(ShortDateTimeText(now)));
    s = ReplaceAllNoCase(s, "<%twSectionTitle%>", "Random Password List");
    s = ReplaceAllNoCase(s, "<%twTableTitle%>", "Keep this file in a safe place, please.");
    s = ReplaceAllNoCase(s, "<%twColumn2Caption%>", "Zip File Name");
    s = ReplaceAllNoCase(s, "<%twColumn3Caption%>", "Password");
    AppendText(s);
}

void TAutoGenPasswordListReport::AddRow(const std::string& archiveName, const std::string& password)
{
    // A password of only whitespace or control bytes adds no row and does not advance the row
    // number.
    if (IsBlank(password))
        return;
    ++FRowCount;
    // The first row is odd (1 % 2 is 1), so rows alternate Odd, Even, Odd starting from the first.
    std::string row = ReplaceAllNoCase(JoinLines(kRowLines, false), "%s", FRowCount % 2 ? "Odd" : "Even");

    // The link needs a URL, the visible text the name itself; both are escaped so that a name
    // or password can never become markup.
    std::string nameCell = ReplaceAllNoCase(
        kFileNameCell, R"(href="<%FZIPFullNAME%>")", "href=\"" + HtmlEscape(FileUrlOf(archiveName)) + "\"");
    // This pass sees only the visible-text placeholder, because the href one was already replaced
    // as a whole above; the URL cannot bring the placeholder back, as FileUrlOf percent-encodes
    // "<", "%" and ">".
    nameCell = ReplaceAllNoCase(nameCell, "<%FZIPFullNAME%>", HtmlEscape(archiveName));
    std::string passwordCell = ReplaceAllNoCase(kPasswordCell, "<%TWPASSWORDD%>", HtmlEscape(password));

    // Column 1 gets the row number: the third row shows 3 with class TableRowOdd.
    row = ReplaceAllNoCase(row, "<%twColumn1Item%>", std::to_string(FRowCount));
    row = ReplaceAllNoCase(row, "<%twColumn2Item%>", nameCell);
    row = ReplaceAllNoCase(row, "<%twColumn3Item%>", passwordCell);
    AppendText(row);
}

std::string ProductSiteUrl()
{
    // The setting is trimmed before the scheme check, and the built-in address is the default when
    // the key is missing.
    const std::string url = Trim(ReadSettingString(std::string(), "Default", "SiteUrl", TarnwellSiteUrl));
    // Only a web address may become the link: the report is opened in a browser, where a
    // "javascript:" or "file:" link would do more than show a page.
    for (const char* scheme : { "https://", "http://" })
        if (url.size() > std::strlen(scheme) && EqualsIgnoreCase(url.substr(0, std::strlen(scheme)), scheme))
            return url;
    return TarnwellSiteUrl;
}

void TAutoGenPasswordListReport::WriteFooter()
{
    std::string s = JoinLines(kFooterLines, true);
    s = ReplaceAllNoCase(
        s, "<%twAppInfo%>", "Generated by batch compression and decompression utility - Tarnwell");
    // The address is escaped once and used both as the link target and as its visible text.
    const std::string url = HtmlEscape(ProductSiteUrl());
    s = ReplaceAllNoCase(s, "<%twSiteUrl%>", "<a href=\"" + url + "\" target=_blank>" + url + "</a>");
    AppendText(s);
}
