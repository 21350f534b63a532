#include "pacman/upgrade_reader.hpp"

#include "pacman/upgrade_filter.hpp"
#include "util/utf8.hpp"

namespace dunefold::pacman {

void UpgradeReader::feed(std::string_view chunk) {
    if (m_pass_through) {
        m_io.print(chunk);
        return;
    }
    bool answered = false;
    const std::string text = util::decode_utf8_lossy(chunk);
    for (const char c : text) {
        if (c == '\n') {
            if (should_show_line(m_line)) {
                m_io.print(m_line + "\n");
            }
            m_line.clear();
        } else if (c != '\r') {
            m_line.push_back(c);
            // A question ends in an ASCII space, so it is never tested in the
            // middle of a multi-byte character.
            if (is_question(m_line) && answer(false)) {
                answered = true;
            }
        }
    }
    // The rest of the chunk that held the answered question was still read
    // line by line; pass-through starts with the next one.
    if (answered) {
        m_pass_through = true;
    }
}

void UpgradeReader::on_quiet() {
    // Only a line with something to read can be a question for the user.
    if (has_partial_line() && should_show_line(m_line)) {
        answer(true);
    }
}

void UpgradeReader::finish() {
    if (should_show_line(m_line)) {
        m_io.print(m_line + "\n");
    }
    m_line.clear();
}

bool UpgradeReader::answer(bool give_up_on_output) {
    if (should_show_line(m_line)) {
        if (m_line.find("Proceed with installation") != std::string::npos) {
            m_io.print("\n\n");
        }
        m_io.print(m_line);
    }
    m_line.clear();
    Answer reply = m_io.read_answer(give_up_on_output);
    switch (reply.kind) {
    case Answer::Kind::Line:
        m_io.send_line(trim_whitespace(reply.text));
        return !give_up_on_output;
    case Answer::Kind::EndOfInput:
        m_io.send_end_of_input();
        return false;
    case Answer::Kind::Abandoned:
        return false;
    }
    return false;
}

}  // namespace dunefold::pacman
