"""Hostile credential values under Wine. Typed into a credential prompt, each reaches the console
as exactly its own text; given on the command line, as the command-line rules make it. Always in
exactly one argument, with no other argument changed or added. The development server journals
the console's arguments with the passwords unmasked (a test-only switch), so the values can be
compared; Libranto's own run log must never hold a password."""

import os

from e2e_support import CREDENTIALS_CAPTION, SUCCESS, LibrantoScenario
from libranto_harness import main, wait_until

SERVER_USER_BOX, SERVER_PASSWORD_BOX = 1122, 1123
DB_USER_BOX, DB_PASSWORD_BOX = 1124, 1125
RETRY = 1

DEFAULT_ADMIN = "administrator"  # the server's language is "enu"
DEFAULT_DB_PASSWORD, FALLBACK_DB_PASSWORD = "HarborLightsX@73914", "HarborLightsX"
CONSOLE_PATH = "C:\\Program Files\\Velmora\\Data Management Server\\ORVIS Console\\Lattice.ORVISConsole.exe"

# 2000 characters of blanks, quotes, backslashes and a Cyrillic letter, ending in a backslash.
LONG = ('Ab "c\\ \u0416d\\' * 200)
assert len(LONG) == 2000

# Each value is given in turn as a user name and as a password, in every one of the four places.
# The two halves go through a run together: one half as users while the other is passwords,
# then the other way round. No value of four characters or more lies inside another one, so a
# user name logged in clear never looks like a password of the same run.
HOSTILE = [
    ("blank inside", "qu ux"),
    ("blanks around", "  lead and trail  "),
    ("only blanks", "     "),
    ("tab inside", "tab\there"),
    ("tabs around", "\tTabbed\t"),
    ("double quote inside", 'quo"te'),
    ("double quotes around", '"quoted"'),
    ("lone double quote", '"'),
    ("trailing backslash", "slash\\"),
    ("two trailing backslashes", "two\\\\"),
    ("inner backslash", "in\\ner"),
    ("backslash before a quote", 'bs\\"q'),
    ("lone backslash", "\\"),
    ("backslashes before a blank and at the end", "a\\\\ b\\"),
    ("leading -O switch", '-Oimportlibrary -N"Evil" -ZIP'),
    ("-VU inside", "x-VUy"),
    ("-VP inside", "pw-VPzz"),
    ("-DBP inside", "pw-DBPq"),
    ("-DBU leading", "-DBUroot"),
    ("-WA", "-WA"),
    ("-WA with more", "-WA extra"),
    ("-VU nested in -VU", "--VUVU"),
    ("empty", ""),
    ("2000 characters", LONG),
    ("Cyrillic", "\u041f\u0430\u0440\u043e\u043b\u044c \u0401\u0436"),
    ("CJK", "\u5bc6\u7801\u7ba1\u7406\u5458"),
    ("accented", "\u00c7a \u00e9t\u00e9 na\u00efve"),
    ("percent formats", "%s %d %n %x"),
    ("environment reference", "%PATH%"),
    ("ampersand", "a&b"),
    ("caret", "c^d"),
    ("pipe", "e|f"),
    ("redirections", "g<h>i"),
    ("shell substitutions", "j;k`l$(m)"),
    ("surrogate pair", "key\U0001F511"),
    ("equals signs", "n=o=p"),
    ("a key's look", "INSTALLCHECK=7"),
    ("no-break space inside", "non\u00a0brk"),
    ("ideographic spaces around", "\u3000wide\u3000"),
    ("a log switch", '-L"C:\\evil.log"'),
]
VALUES = [value for _, value in HOSTILE]
HALF = len(VALUES) // 2
FIRST, SECOND = VALUES[:HALF], VALUES[HALF:2 * HALF]

# ---- the command-line rules, modelled in Python -------------------------------------------

# What the platform counts as white space around a -DBP value.
WIDE_SPACES = set("\t\n\v\f\r \x85\xa0\u1680\u2028\u2029\u202f\u205f\u3000") | {chr(c) for c in range(0x2000, 0x200B)}


def parse_decimal(text):
    i = 0
    while i < len(text) and text[i] in WIDE_SPACES:
        i += 1
    sign = 1
    if i < len(text) and text[i] in "+-":
        sign = -1 if text[i] == "-" else 1
        i += 1
    digits = ""
    while i < len(text) and "0" <= text[i] <= "9":
        digits += text[i]
        i += 1
    return sign * int(digits) if digits else 0


def settings_from(arguments):
    """The settings record that the command-line rules make of these arguments (after the
    defaults), for the fields that reach the console."""
    s = {"user": "", "password": "", "dbUser": "", "dbPassword": "", "wa": False, "check": 1,
         "standards": "", "continue": -1}
    for text in arguments:
        if text.startswith("INSTALLSTANDARD="):
            s["standards"] = text.split("=", 1)[1]
        if "-VU" in text:
            text = text.replace(" ", "").replace("-VU", "")
            s["user"] = text
        if text.startswith("-VP"):
            text = text.replace(" ", "").replace("-VP", "")
            s["password"] = text
        if text.startswith("-DBU"):
            text = text.replace(" ", "").replace("-DBU", "")
            s["dbUser"] = text
        if text.startswith("-DBP"):
            text = text.replace("-DBP", "")
            begin, end = 0, len(text)
            while begin < end and text[begin] in WIDE_SPACES:
                begin += 1
            while end > begin and text[end - 1] in WIDE_SPACES:
                end -= 1
            text = text[begin:end].strip('"')
            s["dbPassword"] = text
        if text.startswith("-WA"):
            text = text.replace(" ", "").replace("-WA", "")
            s["wa"] = True
        if text.startswith("CONTINUE="):
            s["continue"] = parse_decimal(text.split("=", 1)[1])
        if text.startswith("INSTALLCHECK="):
            s["check"] = 1 if parse_decimal(text.split("=", 1)[1]) != 0 else 0
    s["user"] = s["user"] or DEFAULT_ADMIN
    s["dbUser"] = s["dbUser"] or "sa"
    s["dbPassword"] = s["dbPassword"] or DEFAULT_DB_PASSWORD
    return s


def masked(argument):
    """An argument as Libranto logs it: from the first -VP or -DBP on, the value is hidden."""
    cuts = [(argument.find(sw), sw) for sw in ("-VP", "-DBP") if sw in argument]
    if not cuts:
        return argument
    at, sw = min(cuts)
    return argument[:at + len(sw)] + "****"


def sign_on(s):
    return ["-WA"] if s["wa"] else ["-VU" + s["user"], "-VP" + s["password"]]


def db_sign_on(s):
    return ["-DBU" + s["dbUser"], "-DBP" + s["dbPassword"]]


class HostileCredentials(LibrantoScenario):

    scenario_timeout = 240

    def script_unmasked(self, answers):
        """A clean server scripted with answers, whose journal keeps the passwords."""
        self.reset(answers)
        with open(os.path.join(self.console_folder, "devserver-test.ini"), "a", encoding="utf-8") as f:
            f.write("JournalPasswords=1\n")

    def entry(self, number, timeout=60):
        """The journal's entry of the console call with this number (from 1), once written."""
        entries = wait_until(lambda: (lambda j: j if len(j) >= number else None)(self.journal()), timeout,
                             message=f"console call {number} in the journal")
        return entries[number - 1]

    def prompt(self, user_box, timeout=60):
        hwnd = self.ui.wait_for_window(CREDENTIALS_CAPTION, cls="#32770", timeout=timeout)
        ids = {c["id"] for c in self.ui.controls(hwnd)}
        self.assertIn(user_box, ids, "the other credential prompt came up")
        return hwnd

    def type_and_retry(self, hwnd, user_box, password_box, user, password, shown, label):
        """Checks that the prompt shows the credentials in force, types new ones, presses Retry."""
        self.assertEqual(self.ui.get_text(hwnd, user_box), shown[0], label)
        self.assertEqual(self.ui.get_text(hwnd, password_box), shown[1], label)
        self.assertEqual(self.ui.set_text(hwnd, user, id=user_box), user, label)
        self.assertEqual(self.ui.set_text(hwnd, password, id=password_box), password, label)
        self.ui.click(hwnd, id=RETRY)
        self.ui.wait_gone(hwnd, timeout=30)

    def assert_call(self, entry, operation, answer, head, credentials, label=None):
        """One console call: its operation, its answer, and its arguments exactly: the head
        (program and fixed switches) unchanged, then the credentials, nothing else."""
        self.assertEqual((entry["operation"], entry["answer"]), (operation, answer), label)
        self.assertEqual(entry["argv"], head + credentials, label)

    # ---- typed into the prompts -------------------------------------------------------------

    def typed_run(self, users, passwords):
        """One run: the server prompt and then the database prompt come once per value; at
        each, user k and password k are typed and every attempt but the last is refused."""
        self.use_secret(*passwords)
        n = len(users)
        # b2bmigrate #1 (no prompt: Windows sign-on next), #2 .. #n+1 each followed by a prompt,
        # #n+2 succeeds; migratearkivemaster #1 (fallback next), #2 .. #n+1 prompts, #n+2 succeeds.
        self.script_unmasked(["b2bmigrate=1", f"b2bmigrate#{n + 2}=0", "migratearkivemaster=14",
                              f"migratearkivemaster#{n + 2}=0", "*=0"])
        pid = self.start_libranto("INSTALLSTANDARD=ANSI", "INSTALLCHECK=0")

        first = self.entry(1)
        self.assertEqual(first["argv"][:3], [CONSOLE_PATH, "-Ob2bmigrate", "-S"])
        self.assertTrue(first["argv"][3].startswith("-L") and first["argv"][3].endswith("\\B2Bmigration_Log.log"))
        b2b_head = first["argv"][:4]
        self.assert_call(first, "b2bmigrate", 1, b2b_head, ["-VU" + DEFAULT_ADMIN, "-VP"])
        self.assert_call(self.entry(2), "b2bmigrate", 1, b2b_head, ["-WA"])
        shown = (DEFAULT_ADMIN, "")
        for k in range(n):
            label = f"server prompt {k}: user {users[k]!r}, password {passwords[k]!r}"
            hwnd = self.prompt(SERVER_USER_BOX)
            self.type_and_retry(hwnd, SERVER_USER_BOX, SERVER_PASSWORD_BOX, users[k], passwords[k], shown, label)
            self.assert_call(self.entry(3 + k), "b2bmigrate", 1 if k < n - 1 else 0, b2b_head,
                             ["-VU" + users[k], "-VP" + passwords[k]], label)
            shown = (users[k], passwords[k])
        server = ["-VU" + users[-1], "-VP" + passwords[-1]]

        base = n + 2
        kam = self.entry(base + 1)
        kam_head = kam["argv"][:4]
        self.assertEqual(kam_head[:3], [CONSOLE_PATH, "-Omigratearkivemaster", "-S"])
        self.assertTrue(kam_head[3].endswith("\\KAM_MigrationLog.log"))
        self.assert_call(kam, "migratearkivemaster", 14, kam_head, server + ["-DBUsa", "-DBP" + DEFAULT_DB_PASSWORD])
        self.assert_call(self.entry(base + 2), "migratearkivemaster", 14, kam_head,
                         server + ["-DBUsa", "-DBP" + FALLBACK_DB_PASSWORD])
        shown = ("sa", FALLBACK_DB_PASSWORD)
        for k in range(n):
            label = f"database prompt {k}: user {users[k]!r}, password {passwords[k]!r}"
            hwnd = self.prompt(DB_USER_BOX)
            self.type_and_retry(hwnd, DB_USER_BOX, DB_PASSWORD_BOX, users[k], passwords[k], shown, label)
            self.assert_call(self.entry(base + 3 + k), "migratearkivemaster", 14 if k < n - 1 else 0, kam_head,
                             server + ["-DBU" + users[k], "-DBP" + passwords[k]], label)
            shown = (users[k], passwords[k])

        self.assertEqual(self.finish(pid), SUCCESS)
        self.assertEqual(self.return_code(), 0)
        journal = self.journal()
        self.assertEqual(len(journal), 2 * n + 5)
        imported = journal[-1]
        self.assertEqual(imported["operation"], "importlibrary")
        self.assertEqual(imported["argv"][-4:], server + ["-DBU" + users[-1], "-DBP" + passwords[-1]])
        self.assertEqual(len(imported["argv"]), 11)
        log = self.run_log()
        self.assertEqual(log.count("Prompt for the server administrator: Retry with user ["), n)
        self.assertEqual(log.count("Prompt for the database administrator: Retry with user ["), n)

    def test_typed_first_half_as_users_second_as_passwords(self):
        self.typed_run(FIRST, SECOND)

    def test_typed_second_half_as_users_first_as_passwords(self):
        self.typed_run(SECOND, FIRST)

    # ---- given on the command line ------------------------------------------------------------

    def command_line_runs(self, users, passwords):
        """One run per pair: -VU and -DBU carry user values, -VP and -DBP password values,
        each value once through each of its two switches over the runs."""
        self.use_secret(*passwords)
        self.script_unmasked(["*=0"])
        n = len(users)
        heads = {}
        for k in range(n):
            hostile = ["-VU" + users[k], "-VP" + passwords[k], "-DBU" + users[(k + 1) % n],
                       "-DBP" + passwords[(k + 1) % n]]
            arguments = ["INSTALLSTANDARD=ANSI", "INSTALLCHECK=0"] + hostile
            # What the rules make of the values: registered before Libranto sees them.
            s = settings_from(arguments)
            self.use_secret(s["password"], s["dbPassword"])
            with self.subTest(run=k, arguments=hostile):
                before = len(self.journal())
                # The UI driver quotes each argument by the Windows rules, so Libranto's split
                # gives back exactly these arguments; its log shows them (passwords hidden).
                self.assertEqual(self.run_libranto(*arguments), SUCCESS)
                shown = " ".join(f"[{masked(a)}]" for a in [self.env.windows_path(self.libranto)] + arguments)
                self.assertIn(" Command line: " + shown + "\n", self.run_log())
                self.assertEqual(self.return_code(), 0)
                calls = self.journal()[before:]
                expected_ops = ["b2bmigrate", "migratearkivemaster"]
                if s["check"]:
                    expected_ops.append("doeslibraryexist")
                expected_ops.append("importlibrary")
                self.assertEqual([c["operation"] for c in calls], expected_ops)
                for call in calls:
                    fixed = {"b2bmigrate": 4, "migratearkivemaster": 4, "doeslibraryexist": 4, "importlibrary": 7}
                    head = call["argv"][:fixed[call["operation"]]]
                    heads.setdefault(call["operation"], head)
                    self.assertEqual(head, heads[call["operation"]], "a fixed argument changed")
                    credentials = {
                        "b2bmigrate": sign_on(s),
                        "migratearkivemaster": sign_on(s) + db_sign_on(s),
                        "doeslibraryexist": sign_on(s) + ["-PIDQX2015"],
                        "importlibrary": sign_on(s) + db_sign_on(s),
                    }[call["operation"]]
                    self.assert_call(call, call["operation"], 0, head, credentials)
                self.check_no_secret_in_logs()
        self.assertEqual(heads["b2bmigrate"][:3], [CONSOLE_PATH, "-Ob2bmigrate", "-S"])
        self.assertEqual(heads["importlibrary"][:2], [CONSOLE_PATH, "-Oimportlibrary"])

    def test_command_line_first_half_as_users(self):
        self.command_line_runs(FIRST, SECOND)

    def test_command_line_second_half_as_users(self):
        self.command_line_runs(SECOND, FIRST)

    def test_the_rules_of_the_model(self):
        # The expectations above come from this model of the command-line rules; a few fixed
        # points of it, so that a mistake in it cannot pass unnoticed.
        s = settings_from(["x-VU a dmin", '-DBP \t"pa ss"\u3000', "-VP-VPse cret", "-DBUd b"])
        self.assertEqual((s["user"], s["dbPassword"], s["password"], s["dbUser"], s["wa"]),
                         ("xadmin", "pa ss", "secret", "db", False))
        s = settings_from(["-DBP-WA x", " -VPignored", "-VPab-VUcd"])
        self.assertEqual((s["dbPassword"], s["wa"], s["password"], s["user"]), ("-WA x", True, "abcd", "-VPabcd"))
        self.assertEqual(masked("-VUx-DBPy-VPz"), "-VUx-DBP****")
        self.assertEqual(masked("INSTALLSTANDARD=ANSI"), "INSTALLSTANDARD=ANSI")
        s = settings_from(["-VU", "-DBP", "-DBU", "-VUINSTALLCHECK=0"])
        self.assertEqual((s["user"], s["dbUser"], s["dbPassword"], s["check"]),
                         ("INSTALLCHECK=0", "sa", DEFAULT_DB_PASSWORD, 0))


if __name__ == "__main__":
    main()
