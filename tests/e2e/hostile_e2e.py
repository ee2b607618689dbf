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

# ---- what the command-line rules make of each value ---------------------------------------

# Per value: what each of the four switches with that value attached sets, as the argument
# rules state it (blanks removed from -VU, -VP and -DBU values; -DBP trimmed of white space,
# then of double quotes; every row applied to the text the earlier rows left, so a switch
# inside a value can set another field too). A field set to "" is left to its default.
RULES = {value: (as_vu, as_vp, as_dbu, as_dbp) for value, as_vu, as_vp, as_dbu, as_dbp in [
    # blank inside
    ('qu ux', {'user': 'quux'}, {'password': 'quux'},
     {'dbUser': 'quux'}, {'dbPassword': 'qu ux'}),
    # blanks around
    ('  lead and trail  ', {'user': 'leadandtrail'}, {'password': 'leadandtrail'},
     {'dbUser': 'leadandtrail'}, {'dbPassword': 'lead and trail'}),
    # only blanks
    ('     ', {'user': ''}, {'password': ''},
     {'dbUser': ''}, {'dbPassword': ''}),
    # tab inside
    ('tab\there', {'user': 'tab\there'}, {'password': 'tab\there'},
     {'dbUser': 'tab\there'}, {'dbPassword': 'tab\there'}),
    # tabs around
    ('\tTabbed\t', {'user': '\tTabbed\t'}, {'password': '\tTabbed\t'},
     {'dbUser': '\tTabbed\t'}, {'dbPassword': 'Tabbed'}),
    # double quote inside
    ('quo"te', {'user': 'quo"te'}, {'password': 'quo"te'},
     {'dbUser': 'quo"te'}, {'dbPassword': 'quo"te'}),
    # double quotes around
    ('"quoted"', {'user': '"quoted"'}, {'password': '"quoted"'},
     {'dbUser': '"quoted"'}, {'dbPassword': 'quoted'}),
    # lone double quote
    ('"', {'user': '"'}, {'password': '"'},
     {'dbUser': '"'}, {'dbPassword': ''}),
    # trailing backslash
    ('slash\\', {'user': 'slash\\'}, {'password': 'slash\\'},
     {'dbUser': 'slash\\'}, {'dbPassword': 'slash\\'}),
    # two trailing backslashes
    ('two\\\\', {'user': 'two\\\\'}, {'password': 'two\\\\'},
     {'dbUser': 'two\\\\'}, {'dbPassword': 'two\\\\'}),
    # inner backslash
    ('in\\ner', {'user': 'in\\ner'}, {'password': 'in\\ner'},
     {'dbUser': 'in\\ner'}, {'dbPassword': 'in\\ner'}),
    # backslash before a quote
    ('bs\\"q', {'user': 'bs\\"q'}, {'password': 'bs\\"q'},
     {'dbUser': 'bs\\"q'}, {'dbPassword': 'bs\\"q'}),
    # lone backslash
    ('\\', {'user': '\\'}, {'password': '\\'},
     {'dbUser': '\\'}, {'dbPassword': '\\'}),
    # backslashes before a blank and at the end
    ('a\\\\ b\\', {'user': 'a\\\\b\\'}, {'password': 'a\\\\b\\'},
     {'dbUser': 'a\\\\b\\'}, {'dbPassword': 'a\\\\ b\\'}),
    # leading -O switch
    ('-Oimportlibrary -N"Evil" -ZIP', {'user': '-Oimportlibrary-N"Evil"-ZIP'}, {'password': '-Oimportlibrary-N"Evil"-ZIP'},
     {'dbUser': '-Oimportlibrary-N"Evil"-ZIP'}, {'dbPassword': '-Oimportlibrary -N"Evil" -ZIP'}),
    # -VU inside
    ('x-VUy', {'user': 'xy'}, {'user': '-VPxy', 'password': 'xy'},
     {'user': '-DBUxy', 'dbUser': 'xy'}, {'user': '-DBPxy', 'dbPassword': 'xy'}),
    # -VP inside
    ('pw-VPzz', {'user': 'pw-VPzz'}, {'password': 'pwzz'},
     {'dbUser': 'pw-VPzz'}, {'dbPassword': 'pw-VPzz'}),
    # -DBP inside
    ('pw-DBPq', {'user': 'pw-DBPq'}, {'password': 'pw-DBPq'},
     {'dbUser': 'pw-DBPq'}, {'dbPassword': 'pwq'}),
    # -DBU leading
    ('-DBUroot', {'user': '-DBUroot', 'dbUser': 'root'}, {'password': '-DBUroot', 'dbUser': 'root'},
     {'dbUser': 'root'}, {'dbPassword': '-DBUroot'}),
    # -WA
    ('-WA', {'user': '-WA', 'wa': True}, {'password': '-WA', 'wa': True},
     {'dbUser': '-WA', 'wa': True}, {'dbPassword': '-WA', 'wa': True}),
    # -WA with more
    ('-WA extra', {'user': '-WAextra', 'wa': True}, {'password': '-WAextra', 'wa': True},
     {'dbUser': '-WAextra', 'wa': True}, {'dbPassword': '-WA extra', 'wa': True}),
    # -VU nested in -VU
    ('--VUVU', {'user': '-VU'}, {'user': '-VP-VU', 'password': '-VU'},
     {'user': '-DBU-VU', 'dbUser': '-VU'}, {'user': '-DBP-VU', 'dbPassword': '-VU'}),
    # empty
    ('', {'user': ''}, {'password': ''},
     {'dbUser': ''}, {'dbPassword': ''}),
    # 2000 characters
    (LONG, {'user': LONG.replace(" ", "")}, {'password': LONG.replace(" ", "")},
     {'dbUser': LONG.replace(" ", "")}, {'dbPassword': LONG}),
    # Cyrillic
    ('\u041f\u0430\u0440\u043e\u043b\u044c \u0401\u0436', {'user': '\u041f\u0430\u0440\u043e\u043b\u044c\u0401\u0436'}, {'password': '\u041f\u0430\u0440\u043e\u043b\u044c\u0401\u0436'},
     {'dbUser': '\u041f\u0430\u0440\u043e\u043b\u044c\u0401\u0436'}, {'dbPassword': '\u041f\u0430\u0440\u043e\u043b\u044c \u0401\u0436'}),
    # CJK
    ('\u5bc6\u7801\u7ba1\u7406\u5458', {'user': '\u5bc6\u7801\u7ba1\u7406\u5458'}, {'password': '\u5bc6\u7801\u7ba1\u7406\u5458'},
     {'dbUser': '\u5bc6\u7801\u7ba1\u7406\u5458'}, {'dbPassword': '\u5bc6\u7801\u7ba1\u7406\u5458'}),
    # accented
    ('\xc7a \xe9t\xe9 na\xefve', {'user': '\xc7a\xe9t\xe9na\xefve'}, {'password': '\xc7a\xe9t\xe9na\xefve'},
     {'dbUser': '\xc7a\xe9t\xe9na\xefve'}, {'dbPassword': '\xc7a \xe9t\xe9 na\xefve'}),
    # percent formats
    ('%s %d %n %x', {'user': '%s%d%n%x'}, {'password': '%s%d%n%x'},
     {'dbUser': '%s%d%n%x'}, {'dbPassword': '%s %d %n %x'}),
    # environment reference
    ('%PATH%', {'user': '%PATH%'}, {'password': '%PATH%'},
     {'dbUser': '%PATH%'}, {'dbPassword': '%PATH%'}),
    # ampersand
    ('a&b', {'user': 'a&b'}, {'password': 'a&b'},
     {'dbUser': 'a&b'}, {'dbPassword': 'a&b'}),
    # caret
    ('c^d', {'user': 'c^d'}, {'password': 'c^d'},
     {'dbUser': 'c^d'}, {'dbPassword': 'c^d'}),
    # pipe
    ('e|f', {'user': 'e|f'}, {'password': 'e|f'},
     {'dbUser': 'e|f'}, {'dbPassword': 'e|f'}),
    # redirections
    ('g<h>i', {'user': 'g<h>i'}, {'password': 'g<h>i'},
     {'dbUser': 'g<h>i'}, {'dbPassword': 'g<h>i'}),
    # shell substitutions
    ('j;k`l$(m)', {'user': 'j;k`l$(m)'}, {'password': 'j;k`l$(m)'},
     {'dbUser': 'j;k`l$(m)'}, {'dbPassword': 'j;k`l$(m)'}),
    # surrogate pair
    ('key\U0001f511', {'user': 'key\U0001f511'}, {'password': 'key\U0001f511'},
     {'dbUser': 'key\U0001f511'}, {'dbPassword': 'key\U0001f511'}),
    # equals signs
    ('n=o=p', {'user': 'n=o=p'}, {'password': 'n=o=p'},
     {'dbUser': 'n=o=p'}, {'dbPassword': 'n=o=p'}),
    # a key's look
    ('INSTALLCHECK=7', {'user': 'INSTALLCHECK=7', 'check': 1}, {'password': 'INSTALLCHECK=7', 'check': 1},
     {'dbUser': 'INSTALLCHECK=7', 'check': 1}, {'dbPassword': 'INSTALLCHECK=7', 'check': 1}),
    # no-break space inside
    ('non\xa0brk', {'user': 'non\xa0brk'}, {'password': 'non\xa0brk'},
     {'dbUser': 'non\xa0brk'}, {'dbPassword': 'non\xa0brk'}),
    # ideographic spaces around
    ('\u3000wide\u3000', {'user': '\u3000wide\u3000'}, {'password': '\u3000wide\u3000'},
     {'dbUser': '\u3000wide\u3000'}, {'dbPassword': 'wide'}),
    # a log switch
    ('-L"C:\\evil.log"', {'user': '-L"C:\\evil.log"'}, {'password': '-L"C:\\evil.log"'},
     {'dbUser': '-L"C:\\evil.log"'}, {'dbPassword': '-L"C:\\evil.log'}),
]}
assert len(RULES) == len(HOSTILE)

# How the run log shows a user value: from a password switch inside it on, the text is hidden.
USER_AS_LOGGED = {"pw-VPzz": "pw-VP****", "pw-DBPq": "pw-DBP****"}


def settings_of_run(user, password, db_user, db_password):
    """The record a run with INSTALLCHECK=0 and these four switches ends with, after the defaults."""
    s = {"user": "", "password": "", "dbUser": "", "dbPassword": "", "wa": False, "check": 0}
    for value, column in ((user, 0), (password, 1), (db_user, 2), (db_password, 3)):
        s.update(RULES[value][column])
    s["user"] = s["user"] or DEFAULT_ADMIN
    s["dbUser"] = s["dbUser"] or "sa"
    s["dbPassword"] = s["dbPassword"] or DEFAULT_DB_PASSWORD
    return s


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
            user, password, db_user, db_password = users[k], passwords[k], users[(k + 1) % n], passwords[(k + 1) % n]
            hostile = ["-VU" + user, "-VP" + password, "-DBU" + db_user, "-DBP" + db_password]
            arguments = ["INSTALLSTANDARD=ANSI", "INSTALLCHECK=0"] + hostile
            # What the rules make of the values: registered before Libranto sees them.
            s = settings_of_run(user, password, db_user, db_password)
            self.use_secret(s["password"], s["dbPassword"])
            with self.subTest(run=k, arguments=hostile):
                before = len(self.journal())
                # The UI driver quotes each argument by the Windows rules, so Libranto's split
                # gives back exactly these arguments; its log shows them (passwords hidden).
                self.assertEqual(self.run_libranto(*arguments), SUCCESS)
                logged = [self.env.windows_path(self.libranto), "INSTALLSTANDARD=ANSI", "INSTALLCHECK=0",
                          "-VU" + USER_AS_LOGGED.get(user, user), "-VP****",
                          "-DBU" + USER_AS_LOGGED.get(db_user, db_user), "-DBP****"]
                shown = " ".join(f"[{a}]" for a in logged)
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

    def test_a_password_apart_from_its_switch_or_after_a_pasted_dash_is_not_logged(self):
        # "-DBP" "My Db Secret": the switch with an empty value, then the words; an en dash
        # where a word processor replaced the '-' of -VP.
        self.use_secret("My Db Secret", "ServerSecret")
        self.script_unmasked(["*=0"])
        arguments = ["INSTALLSTANDARD=ANSI", "-DBP", "My Db Secret", "\u2013VPServerSecret"]
        self.assertEqual(self.run_libranto(*arguments), SUCCESS)
        log = self.run_log()
        self.assertIn(" Command line: [" + self.env.windows_path(self.libranto) + "] [INSTALLSTANDARD=ANSI] [-DBP****] "
                      "[\u2026 (12 characters)] [\u2013VP\u2026 (15 characters)]\n", log)
        self.assertIn(" Ignored argument: \u2013VP\u2026 (15 characters)\n", log)
        self.check_no_secret_in_logs(log)
        record = self.record()
        self.assertTrue(record, "the machine's record was written")
        for secret in ("My Db Secret", "ServerSecret", "Db Secret"):
            self.assertFalse([v for v in record.values() if secret in str(v)], secret)

    def test_command_line_first_half_as_users(self):
        self.command_line_runs(FIRST, SECOND)

    def test_command_line_second_half_as_users(self):
        self.command_line_runs(SECOND, FIRST)


if __name__ == "__main__":
    main()
