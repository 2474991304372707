"""A model of the terminal's screen for the benchmark: which characters
the cells show after the bytes velmaro wrote, so that the time a change
becomes visible can be read off the output."""

import codecs


class TerminalModel:
    """The screen of an xterm as far as curses draws on it: the characters of
    each cell (no attributes), from the bytes the program wrote. Enough of the
    terminal's language for what ncurses sends with TERM=xterm-256color:
    cursor moves, erases, repeats, inserts and deletes, scroll regions."""

    def __init__(self, rows=25, cols=80):
        self.rows, self.cols = rows, cols
        self.cells = [[" "] * cols for _ in range(rows)]
        self.row = self.col = 0
        self.wrap = False
        self.insert = False
        self.top, self.bottom = 0, rows - 1
        self.saved = (0, 0)
        self.last = " "
        self.pending = ""
        self.decoder = codecs.getincrementaldecoder("utf-8")(errors="replace")

    def text(self, row, col, count):
        """count cells from (row, col), counted from 1 as the program does."""
        return "".join(self.cells[row - 1][col - 1:col - 1 + count])

    def row_text(self, row):
        return "".join(self.cells[row - 1])

    def screen_text(self):
        return "\n".join("".join(r).rstrip() for r in self.cells)

    def feed(self, data):
        text = self.pending + self.decoder.decode(data)
        self.pending = ""
        i, n = 0, len(text)
        while i < n:
            c = text[i]
            if c == "\x1b":
                end = self._escape(text, i)
                if end is None:
                    self.pending = text[i:]
                    return
                i = end
                continue
            if c < " " or c == "\x7f":
                self._control(c)
            else:
                self._print(c)
            i += 1

    # -- pieces of the language

    def _escape(self, text, i):
        """Handles the sequence at text[i] (ESC); the index after it, or None
        when it is not complete yet."""
        if i + 1 >= len(text):
            return None
        kind = text[i + 1]
        if kind == "[":
            j = i + 2
            while j < len(text) and not ("\x40" <= text[j] <= "\x7e"):
                j += 1
            if j >= len(text):
                return None
            self._csi(text[i + 2:j], text[j])
            return j + 1
        if kind == "]":
            j = i + 2
            while j < len(text):
                if text[j] == "\x07":
                    return j + 1
                if text[j] == "\x1b" and j + 1 < len(text) and text[j + 1] == "\\":
                    return j + 2
                j += 1
            return None
        if kind in "()*+#%":
            return i + 3 if i + 2 < len(text) else None
        if kind == "7":
            self.saved = (self.row, self.col)
        elif kind == "8":
            self.row, self.col = self.saved
            self.wrap = False
        elif kind == "M":
            if self.row == self.top:
                self._scroll_down(1)
            elif self.row > 0:
                self.row -= 1
        elif kind == "D":
            self._line_feed()
        elif kind == "E":
            self.col = 0
            self._line_feed()
        elif kind == "c":
            self.__init__(self.rows, self.cols)
        return i + 2

    def _csi(self, params, final):
        private = params.startswith(("?", ">", "!", "<", "="))
        body = params.lstrip("?>!<=")
        values = []
        for part in body.split(";"):
            try:
                values.append(int(part) if part else 0)
            except ValueError:
                values.append(0)

        def arg(k, default=1):
            v = values[k] if k < len(values) else 0
            return v if v else default

        if private or final in "mntqsc":
            return
        self.wrap = False
        if final in "Hf":
            self.row = min(max(arg(0) - 1, 0), self.rows - 1)
            self.col = min(max(arg(1) - 1, 0), self.cols - 1)
        elif final == "A":
            self.row = max(self.row - arg(0), 0)
        elif final == "B":
            self.row = min(self.row + arg(0), self.rows - 1)
        elif final == "C":
            self.col = min(self.col + arg(0), self.cols - 1)
        elif final == "D":
            self.col = max(self.col - arg(0), 0)
        elif final == "G":
            self.col = min(max(arg(0) - 1, 0), self.cols - 1)
        elif final == "d":
            self.row = min(max(arg(0) - 1, 0), self.rows - 1)
        elif final == "K":
            mode = values[0] if values else 0
            line = self.cells[self.row]
            span = {0: range(self.col, self.cols), 1: range(0, self.col + 1), 2: range(self.cols)}.get(mode, ())
            for k in span:
                line[k] = " "
        elif final == "J":
            mode = values[0] if values else 0
            if mode == 0:
                self._csi("0", "K")
                rows = range(self.row + 1, self.rows)
            elif mode == 1:
                self._csi("1", "K")
                rows = range(0, self.row)
            else:
                rows = range(self.rows)
            for r in rows:
                self.cells[r] = [" "] * self.cols
        elif final == "X":
            for k in range(self.col, min(self.col + arg(0), self.cols)):
                self.cells[self.row][k] = " "
        elif final == "b":
            for _ in range(arg(0)):
                self._print(self.last)
        elif final == "@":
            line = self.cells[self.row]
            count = min(arg(0), self.cols - self.col)
            line[self.col:self.col] = [" "] * count
            del line[self.cols:]
        elif final == "P":
            line = self.cells[self.row]
            count = min(arg(0), self.cols - self.col)
            del line[self.col:self.col + count]
            line.extend([" "] * count)
        elif final == "L":
            if self.top <= self.row <= self.bottom:
                for _ in range(arg(0)):
                    self.cells.insert(self.row, [" "] * self.cols)
                    del self.cells[self.bottom + 1]
        elif final == "M":
            if self.top <= self.row <= self.bottom:
                for _ in range(arg(0)):
                    del self.cells[self.row]
                    self.cells.insert(self.bottom, [" "] * self.cols)
        elif final == "S":
            self._scroll_up(arg(0))
        elif final == "T":
            self._scroll_down(arg(0))
        elif final == "r":
            self.top = arg(0) - 1
            self.bottom = min(arg(1, self.rows), self.rows) - 1
            self.row = self.col = 0
        elif final in "hl":
            if 4 in values:
                self.insert = final == "h"

    def _control(self, c):
        if c == "\r":
            self.col = 0
            self.wrap = False
        elif c == "\n":
            self._line_feed()
        elif c == "\b":
            if self.wrap:
                self.wrap = False
            elif self.col > 0:
                self.col -= 1
        elif c == "\t":
            self.col = min((self.col // 8 + 1) * 8, self.cols - 1)

    def _print(self, c):
        if self.wrap:
            self.wrap = False
            self.col = 0
            self._line_feed()
        line = self.cells[self.row]
        if self.insert:
            line.insert(self.col, c)
            del line[self.cols:]
        else:
            line[self.col] = c
        self.last = c
        if self.col == self.cols - 1:
            self.wrap = True
        else:
            self.col += 1

    def _line_feed(self):
        self.wrap = False
        if self.row == self.bottom:
            self._scroll_up(1)
        elif self.row < self.rows - 1:
            self.row += 1

    def _scroll_up(self, count):
        for _ in range(count):
            del self.cells[self.top]
            self.cells.insert(self.bottom, [" "] * self.cols)

    def _scroll_down(self, count):
        for _ in range(count):
            del self.cells[self.bottom]
            self.cells.insert(self.top, [" "] * self.cols)
