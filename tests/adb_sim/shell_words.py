"""The phone shell's command lines, read the way POSIX sh reads them.

    cd /sdcard && rm -rf 'My Photos' "a \\"b\\"" c\\ d 2>/dev/null; echo $? > /sdcard/rc

Words keep which characters were quoted, so that globbing and variables expand only where sh
would expand them. Command substitution is not supported (it reads as a syntax error).
"""
import re

GLOB_CHARS = set("*?[")
NAME = re.compile(r"[A-Za-z_][A-Za-z0-9_]*")


class ShellSyntaxError(Exception):
    pass


class Word:
    """A word as a list of parts: ("lit", text, quoted) or ("var", name, quoted)."""

    def __init__(self):
        self.parts = []

    def add(self, text, quoted):
        if self.parts and self.parts[-1][0] == "lit" and self.parts[-1][2] == quoted:
            self.parts[-1] = ("lit", self.parts[-1][1] + text, quoted)
        else:
            self.parts.append(("lit", text, quoted))

    def add_var(self, name, quoted):
        self.parts.append(("var", name, quoted))

    def plain_digits(self):
        return (len(self.parts) == 1 and self.parts[0][0] == "lit" and not self.parts[0][2]
                and self.parts[0][1].isdigit())

    def __repr__(self):
        return "Word(%r)" % self.parts


class Command:
    def __init__(self):
        self.words = []
        self.redirs = []  # (fd, op, Word): op is one of > >> < >&


def read_var(text, i, word, quoted):
    """Reads a $ expansion at text[i] == "$"; returns the index after it."""
    rest = text[i + 1:]
    if rest.startswith("{"):
        end = rest.find("}")
        if end < 0 or not (NAME.fullmatch(rest[1:end]) or rest[1:end] in ("?", "$", "#")):
            raise ShellSyntaxError("${%s: bad substitution" % rest[1:end if end >= 0 else None])
        word.add_var(rest[1:end], quoted)
        return i + 2 + end
    if rest[:1] in ("?", "$", "#") or rest[:1].isdigit():
        word.add_var(rest[0], quoted)
        return i + 2
    if rest.startswith("("):
        raise ShellSyntaxError("command substitution is not supported")
    m = NAME.match(rest)
    if m:
        word.add_var(m.group(0), quoted)
        return i + 1 + m.end()
    word.add("$", quoted)
    return i + 1


def read_double_quoted(text, i, word):
    """Reads from text[i] == '"' to its closing quote; returns the index after it."""
    word.add("", True)  # "" is a word of its own
    i += 1
    while i < len(text):
        c = text[i]
        if c == '"':
            return i + 1
        if c == "\\" and i + 1 < len(text) and text[i + 1] in '$`"\\\n':
            if text[i + 1] != "\n":
                word.add(text[i + 1], True)
            i += 2
        elif c == "$":
            i = read_var(text, i, word, True)
        elif c == "`":
            raise ShellSyntaxError("command substitution is not supported")
        else:
            word.add(c, True)
            i += 1
    raise ShellSyntaxError("unterminated quoted string")


OPERATORS = ["&&", "||", ";;", ">>", ">&", "<&", "<<", ">|", ";", "&", "|", "<", ">", "(", ")"]


def tokenize(text):
    """-> list of ("word", Word) | ("op", text) | ("redir", fd or None, op)."""
    tokens, word, i = [], None, 0

    def end_word():
        nonlocal word
        if word is not None:
            tokens.append(("word", word))
            word = None

    while i < len(text):
        c = text[i]
        if c in " \t":
            end_word()
            i += 1
        elif c == "\n":
            end_word()
            tokens.append(("op", "\n"))
            i += 1
        elif c == "#" and word is None:
            while i < len(text) and text[i] != "\n":
                i += 1
        elif c == "\\":
            if text[i + 1:i + 2] == "\n":
                i += 2
                continue
            word = word or Word()
            word.add(text[i + 1:i + 2] or "\\", True)
            i += 2
        elif c == "'":
            end = text.find("'", i + 1)
            if end < 0:
                raise ShellSyntaxError("unterminated quoted string")
            word = word or Word()
            word.add(text[i + 1:end], True)
            i = end + 1
        elif c == '"':
            word = word or Word()
            i = read_double_quoted(text, i, word)
        elif c == "$":
            word = word or Word()
            i = read_var(text, i, word, False)
        elif c == "`":
            raise ShellSyntaxError("command substitution is not supported")
        elif c in ";&|<>()":
            op = next(o for o in OPERATORS if text.startswith(o, i))
            if op in ("<", ">", ">>", ">&", "<&", ">|", "<<"):
                fd = None
                if word is not None and word.plain_digits():
                    fd, word = int(word.parts[0][1]), None
                end_word()
                tokens.append(("redir", fd, ">" if op == ">|" else op))
            else:
                end_word()
                tokens.append(("op", op))
            i += len(op)
        else:
            word = word or Word()
            word.add(c, False)
            i += 1
    end_word()
    return tokens


def parse(text):
    """-> list of (connector, pipeline): connector is None, ";", "&", "&&" or "||" (how it
    follows the one before); a pipeline is a list of Command."""
    tokens = tokenize(text)
    lists, pipeline, command, connector = [], [], Command(), None
    i = 0
    while i < len(tokens):
        kind = tokens[i][0]
        if kind == "word":
            command.words.append(tokens[i][1])
        elif kind == "redir":
            _, fd, op = tokens[i]
            if op == "<<":
                raise ShellSyntaxError("here documents are not supported")
            if i + 1 >= len(tokens) or tokens[i + 1][0] != "word":
                raise ShellSyntaxError("%s: unexpected end of redirection" % op)
            command.redirs.append((fd if fd is not None else (0 if op in ("<", "<&") else 1), op, tokens[i + 1][1]))
            i += 1
        else:
            op = tokens[i][1]
            if op in ("(", ")", ";;"):
                raise ShellSyntaxError("'%s' unexpected" % op)
            if not command.words and not command.redirs:
                if op == "\n" and not pipeline:  # blank lines, and a line break after && or |
                    i += 1
                    continue
                raise ShellSyntaxError("'%s' unexpected" % op.replace("\n", "newline"))
            pipeline.append(command)
            command = Command()
            if op != "|":
                lists.append((connector, pipeline))
                pipeline, connector = [], ";" if op == "\n" else op
        i += 1
    if command.words or command.redirs:
        pipeline.append(command)
    elif pipeline:
        raise ShellSyntaxError("unexpected end of command")
    if pipeline:
        lists.append((connector, pipeline))
    return lists


def glob_escape(text):
    return "".join("[%s]" % c if c in GLOB_CHARS else c for c in text)


def expand(word, variables, glob):
    """A word's fields: variables filled in, unquoted patterns matched by glob(pattern) (sorted
    matches, or [] so the word stays as it is). A lone unquoted variable that is empty is no word."""
    text, pattern, wild, only_unquoted_vars = "", "", False, True
    for kind, value, quoted in word.parts:
        if kind == "var":
            value = variables.get(value, "")
            pattern += glob_escape(value)
            only_unquoted_vars = only_unquoted_vars and not quoted
        else:
            only_unquoted_vars = False
            if quoted:
                pattern += glob_escape(value)
            else:
                pattern += value
                wild = wild or any(c in GLOB_CHARS for c in value)
        text += value
    if only_unquoted_vars and text == "":
        return []
    if wild:
        matches = glob(pattern)
        if matches:
            return sorted(matches)
    return [text]
