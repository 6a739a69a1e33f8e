#pragma once

#include <wx/string.h>

#include <chrono>
#include <optional>

// What assistive technology is told of the run, paced so that a screen reader
// is not talked over: at most one announcement a second. While one waits for
// its turn, a newer one of its kind takes its place; one of each kind waits.
class Announcements {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds LEAST_SPACING{1000};

    // The gauge's spoken name (the stage, the finished state), or a status
    // spoken beside it (an outage, a stall).
    enum class Kind { Name, Status };
    struct Announcement {
        Kind kind;
        wxString text;
    };

    void add(Kind kind, const wxString& text);
    // What waits of that kind is no longer true: it is not made.
    void withdraw(Kind kind);
    // The announcement to make at now, a name before a status, once the last
    // one was made a second before or longer; none when nothing waits or it
    // is too soon.
    std::optional<Announcement> due(Clock::time_point now);
    // How long after now the next waiting one is due; none when nothing waits.
    std::optional<Clock::duration> wait(Clock::time_point now) const;

private:
    std::optional<wxString> m_name;
    std::optional<wxString> m_status;
    std::optional<Clock::time_point> m_lastMade;
};
