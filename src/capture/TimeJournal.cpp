#include "capture/TimeJournal.h"

#include <charconv>
#include <cstdio>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "platform/DriveMap.h"

namespace ares {
namespace {

constexpr std::string_view kHeader = "ARES waiting times for";
constexpr std::string_view kLineEnd = "\r\n";

uint32_t Checksum(std::string_view text) {
    uint32_t hash = 2166136261u;  // FNV-1a
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 16777619u;
    }
    return hash;
}

std::string Hex8(uint32_t value) {
    char text[9];
    std::snprintf(text, sizeof text, "%08x", value);
    return text;
}

// A text between double quotes, every byte outside printable ASCII (and the quote and the
// backslash) as \xNN, so that blanks, control bytes and NUL are all seen and kept.
std::string Quoted(std::string_view bytes) {
    std::string text = "\"";
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
            text += static_cast<char>(c);
        } else {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            text += escaped;
        }
    }
    return text + "\"";
}

std::optional<std::string> Unquoted(std::string_view text) {
    if (text.size() < 2 || text.front() != '"' || text.back() != '"') return std::nullopt;
    std::string bytes;
    for (size_t at = 1; at + 1 < text.size(); ++at) {
        if (text[at] != '\\') {
            bytes += text[at];
            continue;
        }
        unsigned value = 0;
        if (at + 4 >= text.size() || text[at + 1] != 'x') return std::nullopt;
        const auto [end, error] =
            std::from_chars(text.data() + at + 2, text.data() + at + 4, value, 16);
        if (error != std::errc() || end != text.data() + at + 4) return std::nullopt;
        bytes += static_cast<char>(value);
        at += 3;
    }
    return bytes;
}

std::string Number(double value) {
    char text[32];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    return error == std::errc() ? std::string(text, end) : "0";
}

std::optional<double> NumberOf(std::string_view text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<uint64_t> CountOf(std::string_view text) {
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value == 0) {
        return std::nullopt;
    }
    return value;
}

std::string MeetField(const std::optional<std::string>& meetCode) {
    return meetCode ? Quoted(*meetCode) : std::string("-");
}

// A record as a line: its fields between tabs, then its checksum.
std::string Line(const std::vector<std::string>& fields) {
    std::string text;
    for (const std::string& field : fields) {
        if (!text.empty()) text += '\t';
        text += field;
    }
    return text + "\t#" + Hex8(Checksum(text)) + std::string(kLineEnd);
}

std::string Record(uint64_t number, const DatabaseWrite& write) {
    const TimeRow& row = write.row;
    if (write.kind == DatabaseWrite::Kind::ClearHeat) {
        return Line({"clear", std::to_string(number), Number(row.event), Number(row.heat),
                     MeetField(row.meetCode)});
    }
    return Line({"time", std::to_string(number), MeetField(row.meetCode), Quoted(row.messageType),
                 Quoted(row.kindOfTime), Quoted(row.timeType), Number(row.event), Number(row.heat),
                 Number(row.lane), Number(row.lap), Quoted(row.laneTime), Quoted(row.position)});
}

std::vector<std::string_view> Fields(std::string_view text) {
    std::vector<std::string_view> fields;
    size_t at = 0;
    for (size_t tab; (tab = text.find('\t', at)) != std::string_view::npos; at = tab + 1) {
        fields.push_back(text.substr(at, tab - at));
    }
    fields.push_back(text.substr(at));
    return fields;
}

std::optional<std::optional<std::string>> MeetOf(std::string_view field) {
    if (field == "-") return std::optional<std::string>();
    const std::optional<std::string> text = Unquoted(field);
    if (!text) return std::nullopt;
    return std::optional<std::string>(*text);
}

// A write read back from its record's fields (the kind and the number taken off).
std::optional<DatabaseWrite> WriteOf(std::string_view kind,
                                     const std::vector<std::string_view>& f) {
    DatabaseWrite write;
    TimeRow& row = write.row;
    if (kind == "clear" && f.size() == 3) {
        write.kind = DatabaseWrite::Kind::ClearHeat;
        const auto event = NumberOf(f[0]);
        const auto heat = NumberOf(f[1]);
        const auto meet = MeetOf(f[2]);
        if (!event || !heat || !meet) return std::nullopt;
        row.event = *event;
        row.heat = *heat;
        row.meetCode = *meet;
        return write;
    }
    if (kind != "time" || f.size() != 10) return std::nullopt;
    const auto meet = MeetOf(f[0]);
    const auto type = Unquoted(f[1]);
    const auto timeKind = Unquoted(f[2]);
    const auto timeType = Unquoted(f[3]);
    const auto event = NumberOf(f[4]);
    const auto heat = NumberOf(f[5]);
    const auto lane = NumberOf(f[6]);
    const auto lap = NumberOf(f[7]);
    const auto laneTime = Unquoted(f[8]);
    const auto position = Unquoted(f[9]);
    if (!meet || !type || !timeKind || !timeType || !event || !heat || !lane || !lap || !laneTime ||
        !position) {
        return std::nullopt;
    }
    row = TimeRow{*meet, *type, *timeKind, *timeType, *event,
                  *heat, *lane, *lap,      *laneTime, *position};
    return write;
}

std::string LowerCase(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

}  // namespace

std::string TimeJournal::WindowsPathFor(std::string_view databasePath) {
    return "c:\\tmp\\ares-waiting-" + Hex8(Checksum(LowerCase(databasePath))) + ".txt";
}

TimeJournal::TimeJournal(const DriveMap& drives, std::string databasePath)
    : m_databasePath(std::move(databasePath)),
      m_windowsPath(WindowsPathFor(m_databasePath)),
      m_host(drives.Resolve(m_windowsPath)) {
    Read();
}

TimeJournal::~TimeJournal() = default;

size_t TimeJournal::TimesWaiting() const {
    size_t times = 0;
    for (const Entry& entry : m_entries) {
        times += entry.write.kind == DatabaseWrite::Kind::AppendTime;
    }
    return times;
}

size_t TimeJournal::HeatClearsWaiting() const {
    return m_entries.size() - TimesWaiting();
}

size_t TimeJournal::NotOnDisk() const {
    size_t count = 0;
    for (const Entry& entry : m_entries) count += entry.number > m_onDiskThrough;
    return count;
}

void TimeJournal::Read() {
    if (!m_host) {
        m_problem = "Cannot read the journal " + m_windowsPath + ": the path names no place";
        return;
    }
    std::string bytes;
    try {
        HostFile file(*m_host, HostFile::Mode::Read);
        char buffer[65536];
        for (size_t got; (got = file.Read(buffer, sizeof buffer)) > 0;) bytes.append(buffer, got);
    } catch (const std::system_error& error) {
        if (error.code() != std::errc::no_such_file_or_directory) {
            m_problem = "Cannot read the journal " + DescribePath(m_windowsPath, *m_host) + ": " +
                        error.code().message();
        }
        return;
    }
    m_fileExists = true;
    // A last line without its line end was torn as it was written, and is passed over.
    size_t at = 0;
    for (size_t end; (end = bytes.find(kLineEnd, at)) != std::string::npos;
         at = end + kLineEnd.size()) {
        ReadLine(std::string_view(bytes).substr(at, end - at));
    }
    m_onDiskThrough = m_nextNumber - 1;
    if (m_foreign) {
        m_entries.clear();
        m_problem = "The journal " + DescribePath(m_windowsPath, *m_host) +
                    " holds the times of another results database; it is left as it is";
    }
}

void TimeJournal::ReadLine(std::string_view line) {
    const size_t mark = line.rfind("\t#");
    if (mark == std::string_view::npos) return;
    const std::string_view text = line.substr(0, mark);
    if (line.substr(mark + 2) != Hex8(Checksum(text))) return;  // torn or spoilt
    std::vector<std::string_view> fields = Fields(text);
    const std::string_view kind = fields.front();
    if (kind == kHeader) {
        const std::optional<std::string> database =
            fields.size() == 2 ? Unquoted(fields[1]) : std::nullopt;
        if (!database || LowerCase(*database) != LowerCase(m_databasePath)) m_foreign = true;
        return;
    }
    if (fields.size() < 2) return;
    const std::optional<uint64_t> number = CountOf(fields[1]);
    if (!number) return;
    if (kind == "unsure") {
        if (fields.size() == 3) {
            const std::optional<std::string> ticket = Unquoted(fields[2]);
            for (Entry& entry : m_entries) {
                if (entry.number == *number && ticket) entry.ticket = *ticket;
            }
        }
        return;
    }
    if (kind == "stored" || kind == "sending") {
        // "sending" for a write says that every write before it is in the database.
        const uint64_t storedThrough = kind == "stored" ? *number : *number - 1;
        while (!m_entries.empty() && m_entries.front().number <= storedThrough) {
            m_entries.pop_front();
        }
        if (kind == "sending" && fields.size() == 3 && !m_entries.empty() &&
            m_entries.front().number == *number) {
            if (const std::optional<std::string> ticket = Unquoted(fields[2])) {
                m_entries.front().ticket = *ticket;
            }
        }
        return;
    }
    // A write written again after a failed write counts once.
    if (*number < m_nextNumber) return;
    fields.erase(fields.begin(), fields.begin() + 2);
    if (const std::optional<DatabaseWrite> write = WriteOf(kind, fields)) {
        m_entries.push_back(Entry{*number, *write, std::nullopt});
        m_nextNumber = *number + 1;
    }
}

void TimeJournal::Append(const std::string& record) {
    m_unwritten += record;
}

void TimeJournal::Add(const DatabaseWrite& write, std::optional<std::string> ticket) {
    const uint64_t number = m_nextNumber++;
    Append(Record(number, write));
    if (ticket) Append(Line({"unsure", std::to_string(number), Quoted(*ticket)}));
    m_entries.push_back(Entry{number, write, std::move(ticket)});
}

void TimeJournal::MarkSending(const std::string& ticket) {
    Append(Line({"sending", std::to_string(m_entries.front().number), Quoted(ticket)}));
    Flush();
}

void TimeJournal::MarkStored() {
    Append(Line({"stored", std::to_string(m_entries.front().number)}));
    m_entries.pop_front();
}

void TimeJournal::Clear() {
    if (m_entries.empty()) return;
    Append(Line({"stored", std::to_string(m_entries.back().number)}));
    m_entries.clear();
}

void TimeJournal::FailWriting(const std::string& reason) {
    m_lastWriteFailed = true;
    m_problem = "Cannot write the journal " +
                (m_host ? DescribePath(m_windowsPath, *m_host) : m_windowsPath) + ": " + reason;
    throw std::runtime_error(m_problem);
}

void TimeJournal::Flush() {
    if (m_foreign) throw std::runtime_error(m_problem);
    if (m_entries.empty() && !m_fileExists) {
        // Everything written since the journal was last removed has reached the database.
        m_unwritten.clear();
        m_nextNumber = 1;
        m_onDiskThrough = 0;
        m_problem.clear();
        return;
    }
    if (!m_unwritten.empty()) {
        if (!m_host) FailWriting("the path names no place");
        try {
            if (!m_file) {
                m_file.emplace(*m_host, HostFile::Mode::Append);
                if (!m_fileExists || m_file->RegularFileSize().value_or(0) == 0) {
                    m_unwritten =
                        Line({std::string(kHeader), Quoted(m_databasePath)}) + m_unwritten;
                }
                m_fileExists = true;
            }
            // A line torn by the failed write is ended before anything follows it.
            m_file->WriteAll(m_lastWriteFailed ? std::string(kLineEnd) + m_unwritten : m_unwritten);
            m_file->Flush();
        } catch (const std::system_error& error) {
            FailWriting(error.code().message());
        }
        m_unwritten.clear();
        m_lastWriteFailed = false;
        m_onDiskThrough = m_nextNumber - 1;
        m_problem.clear();
    }
    if (m_entries.empty() && m_fileExists) {
        m_file.reset();
        std::error_code ignored;
        // A journal that cannot be removed says that nothing waits: it is read as empty.
        if (std::filesystem::remove(*m_host, ignored)) {
            m_fileExists = false;
            m_nextNumber = 1;
            m_onDiskThrough = 0;
        }
    }
}

}  // namespace ares
