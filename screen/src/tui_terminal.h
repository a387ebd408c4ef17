// The text UI's hold on the terminal (ncursesw): starting and ending
// curses, a clean terminal after any end of the process (endwin at exit,
// and on SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGTERM, SIGINT, SIGHUP the
// terminal is restored before the signal takes its course), keys, and
// drawing of Windows-1252 text in a UTF-8 terminal.
#pragma once

#include <string>
#include <string_view>

#include "tui_keys.h"

namespace zq::screen::tui {

// Starts curses on standard input and output once; false (with a log line)
// when they are no usable terminal, or when no UTF-8 locale can be had (the
// UI takes C.UTF-8 when the environment's locale is not UTF-8). While curses is up, standard output and
// standard error, where they are a terminal, are held in a file and written
// out when the terminal is given back (stop_curses, or a fatal signal), so
// that nothing written by the program garbles the screen.
bool start_curses();
// Ends curses and gives the terminal back; does nothing when not started.
void stop_curses();

// The next key; none after `timeout_ms` (-1: wait for ever). When the
// terminal gives no more keys at all (it was closed), no person can answer
// any prompt again: the process ends with status 1 after a log line.
Key read_key(int timeout_ms = -1);
// Drops keys typed ahead (before a prompt, so that keys pressed during a
// wait do not answer it).
void drop_typed_ahead();

// good and bad mark a verdict in the grid ("AUTORIZADO", a reason).
enum class Style { normal, title, highlight, key, notice, frame, field, bold, good, bad };

int screen_rows();
int screen_cols();
void clear_all();
void clear_row(int y, Style style = Style::normal);
// Windows-1252 text at (y, x), cut or padded with spaces to `width`
// columns (width < 0: as long as it is, up to the right edge).
void draw_text(int y, int x, std::string_view cp1252, int width = -1, Style style = Style::normal);
// A text of the UI's own (UTF-8 source text). Returns the columns used.
int draw_label(int y, int x, std::string_view utf8, Style style = Style::normal);
// Columns that a UTF-8 label takes.
int label_width(std::string_view utf8);
void horizontal_line(int y);
// A frame with a title in its top edge; its inside is cleared.
void frame(int y, int x, int height, int width, std::string_view title_utf8);
void cursor_at(int y, int x);
void hide_cursor();
void present();
// Sleeps `ms` milliseconds; keys typed meanwhile are dropped, a change of
// window size is taken, a Ctrl-C is kept for interrupt_typed().
bool pause_resizable(int ms);
// Whether Ctrl-C was typed during a pause since the last call.
bool interrupt_typed();

}  // namespace zq::screen::tui
