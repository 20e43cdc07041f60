#include "shell/ThunarActions.h"

#include "lang/TextUtil.h"

namespace {

constexpr std::string_view kCloseActions = "</actions>";
constexpr std::string_view kOpenAction = "<action";
constexpr std::string_view kCloseAction = "</action>";

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Where the element [begin, end) starts and ends as whole lines, when it has its lines to
// itself; otherwise the element alone.
std::pair<size_t, size_t> LineSpan(std::string_view text, size_t begin, size_t end)
{
    size_t lineBegin = begin;
    while (lineBegin > 0 && IsBlank(text[lineBegin - 1]))
        --lineBegin;
    size_t lineEnd = end;
    while (lineEnd < text.size() && IsBlank(text[lineEnd]))
        ++lineEnd;
    const bool startsLine = lineBegin == 0 || text[lineBegin - 1] == '\n';
    const bool endsLine = lineEnd < text.size() && text[lineEnd] == '\n';
    if (startsLine && endsLine)
        return { lineBegin, lineEnd + 1 };
    return { begin, end };
}

} // namespace

std::string EmptyThunarActionFile()
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n</actions>\n";
}

std::string ThunarActionXml(const TThunarAction& action)
{
    std::string out = "<action>\n";
    out += "\t<icon>" + HtmlEscape(action.Icon) + "</icon>\n";
    out += "\t<name>" + HtmlEscape(action.Name) + "</name>\n";
    out += "\t<submenu>" + HtmlEscape(action.Submenu) + "</submenu>\n";
    out += "\t<unique-id>" + HtmlEscape(action.UniqueId) + "</unique-id>\n";
    out += "\t<command>" + HtmlEscape(action.Command) + "</command>\n";
    out += "\t<description>" + HtmlEscape(action.Description) + "</description>\n";
    out += "\t<range></range>\n";
    out += "\t<patterns>" + HtmlEscape(action.Patterns) + "</patterns>\n";
    if (action.Directories)
        out += "\t<directories/>\n";
    if (action.Files)
        out += "\t<audio-files/>\n\t<image-files/>\n\t<other-files/>\n\t<text-files/>\n\t<video-files/>\n";
    out += "</action>\n";
    return out;
}

std::optional<std::string> MergeThunarActions(
    std::string_view text, const std::vector<TThunarAction>& actions, std::string_view idPrefix)
{
    const std::string empty = EmptyThunarActionFile();
    if (text.empty())
        text = empty;
    const size_t close = text.rfind(kCloseActions);
    if (close == std::string_view::npos || text.find("<actions") == std::string_view::npos)
        return std::nullopt;

    const std::string ownId = "<unique-id>" + HtmlEscape(idPrefix);
    std::string out;
    size_t copied = 0;
    for (size_t at = text.find(kOpenAction); at != std::string_view::npos && at < close;
         at = text.find(kOpenAction, at + 1)) {
        // "<actions" is the list itself, not one of its elements.
        const char next = at + kOpenAction.size() < text.size() ? text[at + kOpenAction.size()] : '\0';
        if (next != '>' && next != ' ' && next != '\t' && next != '\n' && next != '\r')
            continue;
        const size_t end = text.find(kCloseAction, at);
        if (end == std::string_view::npos || end > close)
            return std::nullopt;
        const size_t elementEnd = end + kCloseAction.size();
        const std::string_view element = text.substr(at, elementEnd - at);
        if (element.find(ownId) != std::string_view::npos) {
            const auto [from, to] = LineSpan(text, at, elementEnd);
            out.append(text.substr(copied, from - copied));
            copied = to;
        }
        at = elementEnd - 1;
    }
    // The new actions go on their own lines just before the closing tag.
    size_t insertAt = close;
    while (insertAt > copied && IsBlank(text[insertAt - 1]))
        --insertAt;
    out.append(text.substr(copied, insertAt - copied));
    if (!actions.empty() && !out.empty() && out.back() != '\n')
        out += '\n';
    for (const TThunarAction& action : actions)
        out += ThunarActionXml(action);
    out.append(text.substr(insertAt));
    return out;
}
