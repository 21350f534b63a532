/*
 * Runs pacman as root inside a pseudo-terminal for two operations. One is a database sync whose
 * output lines drive a spinner's progress message. The other is a full upgrade that first shows
 * the gathered stats and then hands pacman to run_upgrade_session. Both create a SignalRelay
 * before pacman starts, pass received signals on to pacman or resize its terminal, and report
 * "interrupted" afterwards if a signal asked the program to stop.
 */
#include "pacman/operations.hpp"

#include "config/stat_entry.hpp"
#include "pacman/gather.hpp"
#include "pacman/pty_process.hpp"
#include "pacman/sync_progress.hpp"
#include "pacman/upgrade_environment.hpp"
#include "pacman/upgrade_session.hpp"
#include "pacman/upgrade_signals.hpp"
#include "pacman/upgrade_terminal.hpp"
#include "util/spinner.hpp"
#include "util/utf8.hpp"

#include <array>
#include <csignal>
#include <poll.h>
#include <unistd.h>

namespace dunefold::pacman {

namespace {

constexpr std::size_t k_read_chunk = 1024;
constexpr int k_retry_pause_ms = 10;

util::Status require_root() {
    // The effective user ID is checked, not the real one.
    if (geteuid() != 0) {
        return util::failure("you cannot perform this operation unless you are root.");
    }
    return util::success();
}

util::Result<PtyProcess> start_pacman(const std::vector<std::string>& argv) {
    auto started = PtyProcess::spawn(argv, untranslated_messages_environment());
    if (!started) {
        return util::failure("Failed to spawn pacman: " + started.error());
    }
    // The child's window size is copied from the user's terminal when that size is known.
    if (auto size = user_terminal_size()) {
        started.value().set_window_size(size->columns, size->rows);
    }
    return started;
}

// Passes the signals the program received on to pacman; true when one of them
// asked the program to stop.
void forward_signals(SignalRelay& signals, PtyProcess& pacman) {
    for (int sig : signals.take()) {
        // A resize is not sent on as a signal; instead pacman's terminal size is updated.
        if (sig == SIGWINCH) {
            if (auto size = user_terminal_size()) {
                pacman.set_window_size(size->columns, size->rows);
            }
        } else if (auto forwarded = signal_for_pacman(sig); forwarded && !pacman.exit_status()) {
            ::kill(-pacman.pid(), *forwarded);
        }
    }
}

void pause_for_output(const PtyProcess& pacman, const SignalRelay& signals) {
    // Waits at most 10 ms for pacman output or a pending signal, so the loop wakes for either
    // without spinning. The result is ignored because the loop checks both again.
    std::array<pollfd, 2> fds{pollfd{pacman.master_fd(), POLLIN, 0}, pollfd{signals.fd(), POLLIN, 0}};
    poll(fds.data(), fds.size(), k_retry_pause_ms);
}

util::Status interrupted_or_success(const SignalRelay& signals) {
    if (signals.interrupted()) {
        return util::failure("interrupted");
    }
    return util::success();
}

}  // namespace

util::Status sync_databases() {
    if (auto root = require_root(); !root) {
        return root;
    }
    // Before the spinner, whose ticker thread inherits the signal mask.
    SignalRelay signals;
    auto started = start_pacman({"pacman", "-Sy"});
    if (!started) {
        return util::failure(started.error());
    }
    PtyProcess pacman = std::move(started).value();

    SyncProgress progress;
    auto spinner = util::new_spinner(format_sync_progress(progress), "Syncing databases: ");
    std::string line;
    auto apply_line = [&]() {
        parse_sync_line(progress, line);
        spinner->set_message(format_sync_progress(progress));
    };
    // Each turn passes on signals, checks whether pacman is alive and reads what output is there.
    // The loop ends when pacman exits or on any error.
    for (;;) {
        forward_signals(signals, pacman);
        const PtyProcess::Alive alive = pacman.is_alive();
        if (alive == PtyProcess::Alive::Error) {
            break;
        }
        if (alive == PtyProcess::Alive::No) {
            // A last line without a newline is still applied before leaving.
            if (!line.empty()) {
                apply_line();
            }
            break;
        }
        PtyProcess::ReadResult chunk = pacman.read_now(k_read_chunk);
        if (chunk.status == PtyProcess::ReadStatus::Error) {
            break;
        }
        if (chunk.status != PtyProcess::ReadStatus::Data) {
            pause_for_output(pacman, signals);
            continue;
        }
        for (const char c : util::decode_utf8_lossy(chunk.bytes)) {
            // A carriage return also ends a line, so each redrawn progress update is parsed on its
            // own. The empty line between "\r" and "\n" is skipped.
            if (c == '\n' || c == '\r') {
                if (!line.empty()) {
                    apply_line();
                }
                line.clear();
            } else {
                line.push_back(c);
            }
        }
    }
    // The spinner is cleared before pacman is closed and the status is reported.
    spinner->finish_and_clear();
    pacman.close();
    return interrupted_or_success(signals);
}

util::Status upgrade_system(bool debug, bool sync_db, const config::Config& config, const ShowStats& show) {
    if (auto root = require_root(); !root) {
        return root;
    }
    if (sync_db) {
        if (auto synced = sync_databases(); !synced) {
            return synced;
        }
    }

    // No spinner is shown in debug mode, where gathering writes timing lines to standard error.
    std::unique_ptr<util::Spinner> spinner;
    if (!debug) {
        spinner = util::new_spinner("Gathering stats");
    }
    const auto entries = config::parse_stat_entries(config.display.stats);
    // This gather never uses the private databases.
    const Stats stats = gather_stats(entries, debug, false, config, spinner.get());
    if (spinner) {
        spinner->finish_and_clear();
        spinner.reset();
    }
    // The stats are shown before pacman -Su is started.
    show(stats);

    // Created after the spinner has been reset, so no spinner thread exists to inherit the signal
    // mask.
    SignalRelay signals;
    auto started = start_pacman({"pacman", "-Su"});
    if (!started) {
        return util::failure(started.error());
    }
    PtyProcess pacman = std::move(started).value();
    run_upgrade_session(pacman, signals);
    pacman.close();
    return interrupted_or_success(signals);
}

}  // namespace dunefold::pacman
