/*
 * Keeps at most one waiting text of each kind; due hands one out and starts the spacing anew, and
 * wait tells how long until due can give the next.
 */
#include "Announcements.h"

#include <algorithm>

void Announcements::add(Kind kind, const wxString& text) {
    (kind == Kind::Name ? m_name : m_status) = text;
}

void Announcements::withdraw(Kind kind) { (kind == Kind::Name ? m_name : m_status).reset(); }

std::optional<Announcements::Announcement> Announcements::due(Clock::time_point now) {
    if (!m_name && !m_status) return std::nullopt;
    if (m_lastMade && now - *m_lastMade < LEAST_SPACING) return std::nullopt;
    m_lastMade = now;
    std::optional<wxString>& next = m_name ? m_name : m_status;
    Announcement made{m_name ? Kind::Name : Kind::Status, *next};
    next.reset();
    return made;
}

std::optional<Announcements::Clock::duration> Announcements::wait(Clock::time_point now) const {
    if (!m_name && !m_status) return std::nullopt;
    if (!m_lastMade) return Clock::duration::zero();
    // Last made at 5.0 s and now 5.3 s gives 700 ms; an overdue one would be negative, so zero.
    return std::max<Clock::duration>(*m_lastMade + LEAST_SPACING - now, Clock::duration::zero());
}
