#include "update/net/update_index.h"

#include <string_view>

#include "update/net/net_debug_trace.h"

namespace {

constexpr std::string_view VERSION_TAG = "<version>";
constexpr std::string_view DATE_TAG = "<release-date>";
constexpr std::string_view PATH_TAG = "<path>";
constexpr char DATE_SEPARATOR = '/';
constexpr char LINE_END = '\n';
constexpr char CARRIAGE_RETURN = '\r';

// A view of the index text: every search and read stays inside it.
class CIndexText {
public:
    explicit CIndexText(std::span<const char> text) : mText(text.data(), text.size()) {}

    // The offset of the tag at or after from, or npos.
    size_t Find(std::string_view tag, size_t from) const { return from > mText.size() ? npos : mText.find(tag, from); }

    // The rest of the line that starts at from, without its line feed.
    std::string_view LineFrom(size_t from) const
    {
        if (from >= mText.size()) {
            return {};
        }
        const std::string_view rest = mText.substr(from);
        return rest.substr(0, rest.find(LINE_END));
    }

    static constexpr size_t npos = std::string_view::npos;

private:
    std::string_view mText;
};

std::string_view SkipBlanks(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    return text;
}

// Leading decimal digits, stopping at the first other character. A number too large for 64
// bits reads as 0, so that it can never pass for the newest release.
UINT64 ReadDecimal(std::string_view text)
{
    UINT64 value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            break;
        }
        const UINT64 digit = UINT64(c - '0');
        if (value > (~UINT64(0) - digit) / 10) {
            return 0;
        }
        value = value * 10 + digit;
    }
    return value;
}

std::u16string Widen(std::string_view text)
{
    std::u16string wide;
    wide.reserve(text.size());
    for (const char c : text) {
        wide.push_back(char16_t(UINT8(c)));
    }
    return wide;
}

void ReadDate(std::string_view line, UPDATE_INDEX_ENTRY& entry)
{
    std::string_view rest = SkipBlanks(line.substr(DATE_TAG.size()));
    const size_t dayEnd = rest.find(DATE_SEPARATOR);
    if (dayEnd == std::string_view::npos) {
        return;
    }
    entry.Day = UINT8(ReadDecimal(rest.substr(0, dayEnd)));
    rest.remove_prefix(dayEnd + 1);
    const size_t monthEnd = rest.find(DATE_SEPARATOR);
    if (monthEnd == std::string_view::npos) {
        return;
    }
    entry.Month = UINT8(ReadDecimal(rest.substr(0, monthEnd)));
    entry.Year = UINT8(ReadDecimal(rest.substr(monthEnd + 1)) - UPDATE_INDEX_YEAR_BASE);
}

void GetPath(std::string_view line, UPDATE_INDEX_ENTRY& entry)
{
    std::string_view rest = line.substr(PATH_TAG.size());
    if (!rest.empty() && rest.back() == CARRIAGE_RETURN) {
        rest.remove_suffix(1);
    }
    char separator = '\\';
    size_t start = rest.find(separator);
    if (start == std::string_view::npos) {
        separator = '/';
        start = rest.find(separator);
    }
    if (start == std::string_view::npos) {
        NetDebugTrace("GetPath: can't find symbol\n");
        return;
    }
    const std::string_view path = rest.substr(start);
    const size_t split = path.rfind(separator);
    const std::string_view folder = path.substr(0, split);
    const std::string_view name = path.substr(split + 1);
    if (name.empty() || name.size() > UPDATE_INDEX_MAX_NAME_CHARS || path.size() > UPDATE_INDEX_MAX_PATH_CHARS) {
        NetDebugTrace("GetPath: no usable file name\n");
        return;
    }
    char text[UPDATE_INDEX_MAX_PATH_CHARS + 1];
    NetDebugTrace("Rom path is %a\n",
                  MakeTraceSafeText({reinterpret_cast<const UINT8*>(folder.data()), folder.size()}, text));
    NetDebugTrace("Rom name is %a\n",
                  MakeTraceSafeText({reinterpret_cast<const UINT8*>(name.data()), name.size()}, text));
    entry.RomPath = Widen(folder);
    entry.RomName = Widen(name);
    entry.HasPath = true;
}

// The summary: the newest release that can be fetched, all of its fields together.
UPDATE_INDEX_ENTRY Summarise(const UPDATE_INDEX& index)
{
    UPDATE_INDEX_ENTRY summary;
    summary.Version = UPDATE_INDEX_BASE_VERSION;
    for (size_t i = 0; i < index.Count; ++i) {
        const UPDATE_INDEX_ENTRY& entry = index.Entries[i];
        if (entry.HasPath && (!summary.HasPath || entry.Version > summary.Version)) {
            summary = entry;
        }
    }
    return summary;
}

} // namespace

void AnalyzeIdx(std::span<const char> text, UPDATE_INDEX& index)
{
    index = UPDATE_INDEX{};
    const CIndexText index_text(text);
    size_t position = 0;
    while (index.Count < UPDATE_INDEX_MAX_ENTRIES) {
        const size_t versionAt = index_text.Find(VERSION_TAG, position);
        if (versionAt == CIndexText::npos) {
            NetDebugTrace("can't find <version>\n");
            break;
        }
        UPDATE_INDEX_ENTRY& entry = index.Entries[index.Count];
        entry.Version = ReadDecimal(SkipBlanks(index_text.LineFrom(versionAt + VERSION_TAG.size())));

        const size_t dateAt = index_text.Find(DATE_TAG, versionAt + VERSION_TAG.size());
        if (dateAt == CIndexText::npos) {
            NetDebugTrace("can't find <release-date>\n");
            break;
        }
        ReadDate(index_text.LineFrom(dateAt), entry);

        const size_t pathAt = index_text.Find(PATH_TAG, dateAt + DATE_TAG.size());
        if (pathAt == CIndexText::npos) {
            NetDebugTrace("can't find <path>\n");
            break;
        }
        GetPath(index_text.LineFrom(pathAt), entry);
        ++index.Count;
        position = pathAt + PATH_TAG.size();
    }
    index.Entries[0] = Summarise(index);
    NetDebugTrace("Now version is :%04lu\n", index.Entries[0].Version);
}
