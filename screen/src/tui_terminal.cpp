/*
 * Draws the text UI with curses and reads its keys; when active_buffer() gives a buffer, the same
 * calls go to that in-memory screen instead, so tests run without a terminal. start_curses must
 * succeed before the real terminal is drawn on or read, and stop_curses hands it back; g_active
 * tells which side of that pair the program is on. Drawing only changes curses' own picture, which
 * reaches the person at present(). Text passes as Windows-1252 for data and UTF-8 for labels, and
 * typed characters come back as single Windows-1252 bytes.
 */
#include "tui_terminal.h"

#include <curses.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cerrno>
#include <climits>
#include <cwchar>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tui_buffer.h"
#include "zq/error_report.h"
#include "zq/platform.h"
#include "zq/text_code.h"

namespace zq::screen::tui {
namespace {

// Kept after stop_curses, so that a later start resumes this screen instead of opening a second
// one.
SCREEN* g_screen = nullptr;
bool g_interrupt_typed = false;  // Ctrl-C during a pause
bool g_active = false;
// Stays false on a terminal without colours; attribute() then falls back on reverse, bold and
// underline.
bool g_colours = false;

// Curses gives the terminal back before a fatal end takes its course
// (endwin is not async-signal-safe; at that point giving the person a
// usable terminal back matters more).
void give_back_terminal() {
  if (g_active) endwin();
  // With the flag down, a stop_curses that still runs at exit returns early and does not call
  // endwin again.
  g_active = false;
}

// Numbering starts at 1 because curses reserves pair 0 for the terminal's default colours.
enum Pair : short { kTitlePair = 1, kKeyPair, kNoticePair, kFramePair, kFieldPair, kGoodPair, kBadPair };

attr_t attribute(Style style) {
  switch (style) {
    case Style::normal: return A_NORMAL;
    case Style::title: return g_colours ? COLOR_PAIR(kTitlePair) | A_BOLD : A_REVERSE | A_BOLD;
    case Style::highlight: return A_REVERSE;
    case Style::key: return g_colours ? COLOR_PAIR(kKeyPair) : A_REVERSE;
    case Style::notice: return g_colours ? COLOR_PAIR(kNoticePair) | A_BOLD : A_BOLD;
    case Style::frame: return g_colours ? COLOR_PAIR(kFramePair) : A_NORMAL;
    case Style::field: return g_colours ? COLOR_PAIR(kFieldPair) : A_UNDERLINE;
    case Style::bold: return A_BOLD;
    case Style::good: return g_colours ? COLOR_PAIR(kGoodPair) | A_BOLD : A_BOLD;
    case Style::bad: return g_colours ? COLOR_PAIR(kBadPair) | A_BOLD : A_BOLD;
  }
  return A_NORMAL;
}

// The character in the terminal's multibyte form (UTF-8 in a UTF-8 locale).
std::string multibyte_of(wint_t c) {
  char buffer[MB_LEN_MAX];
  std::mbstate_t state{};
  const std::size_t n = std::wcrtomb(buffer, static_cast<wchar_t>(c), &state);
  return n == static_cast<std::size_t>(-1) ? std::string() : std::string(buffer, n);
}

// Turns a curses key code into a Key. The F keys are computed, not listed, so f1 to f12 must stay
// consecutive in KeyName: KEY_F(3) gives f1 + 2.
Key function_key(int code) {
  switch (code) {
    case KEY_ENTER: return {KeyName::enter};
    case KEY_BACKSPACE: return {KeyName::backspace};
    case KEY_DC: return {KeyName::delete_key};
    case KEY_BTAB: return {KeyName::back_tab};
    case KEY_UP: return {KeyName::up};
    case KEY_DOWN: return {KeyName::down};
    case KEY_LEFT: return {KeyName::left};
    case KEY_RIGHT: return {KeyName::right};
    case KEY_HOME: return {KeyName::home};
    case KEY_END: return {KeyName::end};
    case KEY_PPAGE: return {KeyName::page_up};
    case KEY_NPAGE: return {KeyName::page_down};
    case KEY_RESIZE: return {KeyName::resize};
    default: break;
  }
  if (code >= KEY_F(1) && code <= KEY_F(12))
    return {static_cast<KeyName>(static_cast<int>(KeyName::f1) + (code - KEY_F(1)))};
  return {KeyName::other};
}

// Control codes are sorted out first, since raw mode delivers Ctrl-C as 3 and Enter as 13. The
// rest must fit one Windows-1252 byte: é arrives as U+00E9, is two bytes in UTF-8 and returns as
// the single byte E9. A '?' from the conversion counts as a failure unless '?' itself was typed.
Key character_key(wint_t c) {
  switch (c) {
    case 10:
    case 13: return {KeyName::enter};
    case 27: return {KeyName::escape};
    case 9: return {KeyName::tab};
    case 8:
    case 127: return {KeyName::backspace};
    case 3: return {KeyName::interrupt};
    default: break;
  }
  if (c < 0x20) return {KeyName::other};
  const std::string cp = zq::to_cp1252(multibyte_of(c));
  // A character without a Windows-1252 form cannot go into a field.
  if (cp.size() != 1 || (cp[0] == '?' && c != '?')) return {KeyName::other};
  return {KeyName::character, cp[0]};
}

}  // namespace

// Returns true at once if a buffer or a running screen is already there, and false, with a log
// line, if the locale or terminal cannot be had. The locale comes before newterm because curses
// takes its character encoding from it.
bool start_curses() {
  if (active_buffer()) return true;
  if (g_active) return true;
  if (!platform::take_utf8_locale()) {
    zq::log_line("screen", "the text UI needs a UTF-8 locale and this system has none (C.UTF-8 missing)");
    std::fprintf(stderr, "ZQ: a interface de texto precisa de um locale UTF-8 (C.UTF-8), "
                         "que este sistema não tem.\n");
    return false;
  }
  platform::save_fatal_ends();
  if (!g_screen) {
    FILE* in = nullptr;
    FILE* out = nullptr;
    if (!platform::open_console(&in, &out)) {
      zq::log_line("screen", "the text UI finds no terminal (standard input and output are none, "
                             "and there is no controlling terminal)");
      return false;
    }
    // newterm reports failure with null, where initscr would end the program, and it accepts the
    // streams open_console found.
    g_screen = newterm(nullptr, out, in);
    if (!g_screen) {
      zq::log_line("screen", "the text UI cannot use this terminal (TERM unknown?)");
      return false;
    }
    static bool registered = false;
    if (!registered) {
      registered = true;
      std::atexit(&stop_curses);
    }
  } else {
    // After endwin, a refresh puts the terminal back into curses mode and repaints it.
    set_term(g_screen);
    refresh();
  }
  g_active = true;
  platform::hold_console_output();
  platform::watch_fatal_ends(&give_back_terminal);
  zq::set_screen_owns_terminal(true);
  // Ctrl-C is a key that asks before anything is lost (raw: the terminal
  // sends no SIGINT for it); a SIGINT from elsewhere still ends the UI cleanly.
  raw();
  noecho();
  // Enter then arrives as 13 instead of being translated to 10; character_key accepts both.
  nonl();
  keypad(stdscr, TRUE);
  // Milliseconds to wait after an Escape byte before taking it as the Escape key and not the start
  // of a function key's sequence.
  set_escdelay(40);
  curs_set(0);
  if (has_colors()) {
    start_color();
    // Must precede the pairs below: it is what allows -1, the terminal's own background.
    use_default_colors();
    init_pair(kTitlePair, COLOR_WHITE, COLOR_BLUE);
    init_pair(kKeyPair, COLOR_BLACK, COLOR_CYAN);
    init_pair(kNoticePair, COLOR_YELLOW, -1);
    init_pair(kFramePair, COLOR_CYAN, -1);
    init_pair(kFieldPair, COLOR_BLACK, COLOR_WHITE);
    init_pair(kGoodPair, COLOR_GREEN, -1);
    init_pair(kBadPair, COLOR_RED, -1);
    g_colours = true;
  }
  return true;
}

// Undoes start_curses; a second call does nothing. The cursor is shown while curses still runs,
// and endwin comes before the held console output is released.
void stop_curses() {
  if (active_buffer()) return;
  if (!g_active) return;
  g_active = false;
  curs_set(1);
  endwin();
  std::fflush(stdout);
  std::fflush(stderr);
  platform::release_console_output();
  platform::unwatch_fatal_ends();
  zq::set_screen_owns_terminal(false);
}

// Waits up to timeout_ms, or for ever if it is negative, and returns KeyName::none when the time
// runs out. With a buffer, an endless wait without keys left throws NoMoreKeys, so a test ends
// instead of hanging.
Key read_key(int timeout_ms) {
  if (ScreenBuffer* b = active_buffer()) {
    Key key;
    if (b->next_key(key)) return key;
    if (timeout_ms >= 0) return {KeyName::none};
    throw NoMoreKeys();
  }
  wtimeout(stdscr, timeout_ms);
  for (int failures = 0;;) {
    wint_t c = 0;
    // Cleared so that an old EINTR cannot pass for a new one and keep the loop going. Interrupted
    // waits are not counted; the hundredth other failure ends the program.
    errno = 0;
    const int kind = wget_wch(stdscr, &c);
    if (kind == KEY_CODE_YES) return function_key(static_cast<int>(c));
    if (kind != ERR) return character_key(c);
    if (timeout_ms >= 0) return {KeyName::none};
    // A wait for ever that fails: interrupted, or the terminal is gone.
    if (errno == EINTR || ++failures < 100) continue;
    zq::log_line("screen", "the terminal gives no more keys; the program ends");
    stop_curses();
    std::exit(1);
  }
}

// Reading clears the flag, so several Ctrl-C in one pause are reported once.
bool interrupt_typed() {
  const bool typed = g_interrupt_typed;
  g_interrupt_typed = false;
  return typed;
}

void drop_typed_ahead() {
  if (active_buffer()) return;  // a test's keys are all meant for the prompts
  flushinp();
}

int screen_rows() { return active_buffer() ? active_buffer()->rows() : LINES; }
int screen_cols() { return active_buffer() ? active_buffer()->cols() : COLS; }

void clear_all() {
  if (ScreenBuffer* b = active_buffer()) return b->clear();
  // erase, unlike clear, does not force a full repaint at the next refresh, which would flicker.
  erase();
}

void clear_row(int y, Style style) {
  if (ScreenBuffer* b = active_buffer()) {
    for (int x = 0; x < b->cols(); ++x) b->put(y, x, " ", style);
    return;
  }
  attrset(attribute(style));
  mvhline(y, 0, ' ', COLS);
  attrset(A_NORMAL);
}

namespace {

// Puts each character of a UTF-8 text into the buffer, one a column.
void put_utf8(ScreenBuffer& b, int y, int x, std::string_view utf8, Style style) {
  // UTF-8 continuation bytes have the top bits 10, so each step takes a lead byte and those after
  // it: é (C3 A9) goes into one cell.
  for (std::size_t i = 0; i < utf8.size();) {
    std::size_t next = i + 1;
    while (next < utf8.size() && (static_cast<unsigned char>(utf8[next]) & 0xC0) == 0x80) ++next;
    b.put(y, x++, std::string(utf8.substr(i, next - i)), style);
    i = next;
  }
}

}  // namespace

// A negative width means the text's own length; otherwise the text is cut or padded with spaces to
// width, which wipes what stood there. Both stop at the right edge: width 10 at column 75 of 80
// draws 5. Cutting happens before the conversion to UTF-8, while one byte is still one column.
void draw_text(int y, int x, std::string_view cp1252, int width, Style style) {
  if (y < 0 || y >= screen_rows() || x >= screen_cols()) return;
  const int room = screen_cols() - x;
  const int w = width < 0 ? std::min<int>(static_cast<int>(cp1252.size()), room) : std::min(width, room);
  std::string text(cp1252.substr(0, static_cast<std::size_t>(std::max(w, 0))));
  text.resize(static_cast<std::size_t>(std::max(w, 0)), ' ');
  if (ScreenBuffer* b = active_buffer()) return put_utf8(*b, y, x, zq::to_utf8(text), style);
  attrset(attribute(style));
  mvaddstr(y, x, zq::to_utf8(text).c_str());
  attrset(A_NORMAL);
}

// Columns, not bytes: "não" has 4 bytes and gives 3.
int label_width(std::string_view utf8) {
  int n = 0;
  for (char c : utf8)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;  // one per character
  return n;
}

// Returns the columns drawn, which frame uses to place the space after a title.
int draw_label(int y, int x, std::string_view utf8, Style style) {
  if (y < 0 || y >= screen_rows() || x >= screen_cols()) return 0;
  // The labels are the UI's own text (Latin letters, arrows): one column a
  // character. Cut at the right edge on a character boundary.
  const int room = screen_cols() - x;
  // end counts bytes and n columns. With room for 1, "──" stops at end 3 and n 1, so no character
  // is split.
  std::size_t end = 0;
  int n = 0;
  while (end < utf8.size()) {
    std::size_t next = end + 1;
    while (next < utf8.size() && (static_cast<unsigned char>(utf8[next]) & 0xC0) == 0x80) ++next;
    if (n == room) break;
    ++n;
    end = next;
  }
  if (ScreenBuffer* b = active_buffer()) {
    put_utf8(*b, y, x, utf8.substr(0, end), style);
    return n;
  }
  attrset(attribute(style));
  mvaddnstr(y, x, utf8.data(), static_cast<int>(end));
  attrset(A_NORMAL);
  return n;
}

void horizontal_line(int y) {
  if (ScreenBuffer* b = active_buffer()) {
    for (int x = 0; x < b->cols(); ++x) b->put(y, x, "─", Style::frame);
    return;
  }
  attrset(attribute(Style::frame));
  mvhline(y, 0, ACS_HLINE, COLS);
  attrset(A_NORMAL);
}

// Blanks the whole area first, so nothing behind the box shows through. Height and width must be
// at least 2 for the corners to be distinct. A title of up to width - 5 columns leaves the right
// corner intact; draw_label itself cuts only at the screen's edge.
void frame(int y, int x, int height, int width, std::string_view title_utf8) {
  for (int r = y; r < y + height; ++r) draw_text(r, x, "", width);
  if (ScreenBuffer* b = active_buffer()) {
    for (int c = x + 1; c < x + width - 1; ++c) {
      b->put(y, c, "─", Style::frame);
      b->put(y + height - 1, c, "─", Style::frame);
    }
    for (int r = y + 1; r < y + height - 1; ++r) {
      b->put(r, x, "│", Style::frame);
      b->put(r, x + width - 1, "│", Style::frame);
    }
    b->put(y, x, "┌", Style::frame);
    b->put(y, x + width - 1, "┐", Style::frame);
    b->put(y + height - 1, x, "└", Style::frame);
    b->put(y + height - 1, x + width - 1, "┘", Style::frame);
  } else {
  attrset(attribute(Style::frame));
  mvaddch(y, x, ACS_ULCORNER);
  mvhline(y, x + 1, ACS_HLINE, width - 2);
  mvaddch(y, x + width - 1, ACS_URCORNER);
  mvvline(y + 1, x, ACS_VLINE, height - 2);
  mvvline(y + 1, x + width - 1, ACS_VLINE, height - 2);
  mvaddch(y + height - 1, x, ACS_LLCORNER);
  mvhline(y + height - 1, x + 1, ACS_HLINE, width - 2);
  mvaddch(y + height - 1, x + width - 1, ACS_LRCORNER);
  attrset(A_NORMAL);
  }
  if (!title_utf8.empty()) {
    draw_text(y, x + 2, " ", 1, Style::frame);
    const int used = draw_label(y, x + 3, title_utf8, Style::bold);
    draw_text(y, x + 3 + used, " ", 1, Style::frame);
  }
}

// Call it after the last drawing and before present(), since every curses drawing call moves the
// cursor too.
void cursor_at(int y, int x) {
  if (ScreenBuffer* b = active_buffer()) {
    b->cursor_y = y;
    b->cursor_x = x;
    b->cursor_shown = true;
    return;
  }
  curs_set(1);
  move(y, x);
}

void hide_cursor() {
  if (ScreenBuffer* b = active_buffer()) {
    b->cursor_shown = false;
    return;
  }
  curs_set(0);
}

void present() {
  if (!active_buffer()) refresh();
}

// Waits the full time whatever is typed, and returns whether the terminal was resized, so that the
// caller can redraw. Keys typed meanwhile are swallowed, except that Ctrl-C is remembered for
// interrupt_typed.
bool pause_resizable(int ms) {
  if (active_buffer()) return false;  // a test's pauses take no time
  using clock = std::chrono::steady_clock;
  const auto deadline = clock::now() + std::chrono::milliseconds(ms);
  bool resized = false;
  for (;;) {
    // Worked out anew after each key: in a 500 ms pause, a key at 200 leaves a wait of 300.
    // Leaving the loop at zero or below also matters because a negative wtimeout would block for
    // ever.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
    if (left <= 0) break;
    wtimeout(stdscr, static_cast<int>(left));
    wint_t c = 0;
    const int kind = wget_wch(stdscr, &c);
    if (kind == KEY_CODE_YES && c == KEY_RESIZE) resized = true;
    if (kind == OK && c == 3) g_interrupt_typed = true;
  }
  return resized;
}

}  // namespace zq::screen::tui
