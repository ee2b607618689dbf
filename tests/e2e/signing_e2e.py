"""A signed Libranto.exe: tools/sign.sh signs copies of the program and of the development
server's package with a throwaway certificate made here; osslsigncode verifies them against
that certificate and no other; the signed program differs from the built one only by its
signature, and runs.

Wine checks no Authenticode signature, neither when msiexec installs a package nor when a
program starts: the runs under Wine show that signing leaves a working program and package,
not that Windows would trust this certificate (it would not: it is self-signed)."""

import http.server
import os
import secrets
import shutil
import subprocess
import sys
import threading

from e2e_support import ARCHIVES, LIBRARY_NAMES, SUCCESS, LibrantoScenario
from libranto_harness import HarnessError, main

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import pe_compare  # noqa: E402

SUBJECT = "/CN=Libranto test signer (throwaway)"


def openssl(*args, cwd, env=None):
    result = subprocess.run(["openssl", *args], cwd=cwd, env=env, stdin=subprocess.DEVNULL, capture_output=True,
                            text=True)
    if result.returncode != 0:
        raise HarnessError(f"openssl {args[0]} failed: {result.stderr.strip()}")


class TimeStampServer:
    """An RFC 3161 time-stamp authority on this machine (there is no network here): answers
    each request with `openssl ts -reply`, signed by a throwaway certificate of its own."""

    def __init__(self, folder):
        self.folder = folder
        os.makedirs(folder, exist_ok=True)
        openssl("req", "-x509", "-newkey", "rsa:2048", "-sha256", "-days", "2", "-nodes", "-keyout", "tsa.key",
                "-out", "tsa.pem", "-subj", "/CN=Libranto test time-stamp authority (throwaway)",
                "-addext", "extendedKeyUsage=critical,timeStamping", cwd=folder)
        with open(os.path.join(folder, "tsa.cnf"), "w", encoding="utf-8") as f:
            f.write("[tsa]\ndefault_tsa = throwaway\n[throwaway]\nserial = serial\ncrypto_device = builtin\n"
                    "signer_cert = tsa.pem\ncerts = tsa.pem\nsigner_key = tsa.key\nsigner_digest = sha256\n"
                    "default_policy = 1.2.3.4.1\nother_policies = 1.2.3.4.5\ndigests = sha256, sha384, sha512\n"
                    "accuracy = secs:1\nordering = yes\ntsa_name = no\ness_cert_id_chain = no\n"
                    "ess_cert_id_alg = sha256\n")
        with open(os.path.join(folder, "serial"), "w") as f:
            f.write("01\n")
        self.requests = 0
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                query = self.rfile.read(int(self.headers.get("Content-Length", "0")))
                server.requests += 1
                with open(os.path.join(folder, "request.tsq"), "wb") as f:
                    f.write(query)
                answer = subprocess.run(["openssl", "ts", "-reply", "-config", "tsa.cnf", "-queryfile", "request.tsq",
                                         "-out", "reply.tsr"], cwd=folder, capture_output=True)
                if answer.returncode != 0:
                    self.send_error(500, answer.stderr.decode(errors="replace")[-200:])
                    return
                with open(os.path.join(folder, "reply.tsr"), "rb") as f:
                    reply = f.read()
                self.send_response(200)
                self.send_header("Content-Type", "application/timestamp-reply")
                self.send_header("Content-Length", str(len(reply)))
                self.end_headers()
                self.wfile.write(reply)

            def log_message(self, *args):
                pass

        self.httpd = http.server.HTTPServer(("127.0.0.1", 0), Handler)
        self.url = f"http://127.0.0.1:{self.httpd.server_address[1]}/"
        self.certificate = os.path.join(folder, "tsa.pem")
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def stop(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class Signing(LibrantoScenario):

    scenario_timeout = 420

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.sign_script = os.path.join(cls.env.source_dir, "tools", "sign.sh")
        # Made for this run, in the build folder, and never kept anywhere else.
        cls.keys = os.path.join(cls.work, "keys")
        shutil.rmtree(cls.keys, ignore_errors=True)
        os.makedirs(cls.keys)
        for name, subject in (("signer", SUBJECT), ("stranger", "/CN=Someone else (throwaway)")):
            openssl("req", "-x509", "-newkey", "rsa:3072", "-sha256", "-days", "2", "-nodes", "-keyout",
                    f"{name}.key", "-out", f"{name}.pem", "-subj", subject, "-addext", "extendedKeyUsage=codeSigning",
                    "-addext", "keyUsage=critical,digitalSignature", cwd=cls.keys)
        cls.certificate = os.path.join(cls.keys, "signer.pem")
        cls.key = os.path.join(cls.keys, "signer.key")
        cls.stranger = os.path.join(cls.keys, "stranger.pem")
        # A password with a blank and shell characters: it must arrive whole, and never as an argument.
        cls.password = "pk 12;" + secrets.token_urlsafe(12)
        openssl("pkcs12", "-export", "-inkey", "signer.key", "-in", "signer.pem", "-out", "signer.p12",
                "-passout", "env:LIBRANTO_TEST_P12", cwd=cls.keys, env=dict(os.environ, LIBRANTO_TEST_P12=cls.password))
        cls.pkcs12 = os.path.join(cls.keys, "signer.p12")
        with open(cls.env.bin("Libranto.exe"), "rb") as f:
            cls.unsigned = f.read()

    def setUp(self):
        super().setUp()
        self.folder = os.path.join(self.work, self._testMethodName)
        shutil.rmtree(self.folder, ignore_errors=True)
        os.makedirs(self.folder)

    # ---- helpers ------------------------------------------------------------------------

    def sign(self, *args, password=None, path_prefix=None):
        env = dict(os.environ)
        env.pop("LIBRANTO_SIGN_PASSWORD", None)
        if password is not None:
            env["LIBRANTO_SIGN_PASSWORD"] = password
        if path_prefix:
            env["PATH"] = path_prefix + os.pathsep + env["PATH"]
        return subprocess.run([self.sign_script, *args], env=env, stdin=subprocess.DEVNULL, capture_output=True,
                              text=True, timeout=120)

    def signed_copy(self, name, *credentials, source=None, password=None):
        target = os.path.join(self.folder, name)
        result = self.sign(*credentials, "--out", target, source or self.env.bin("Libranto.exe"), password=password)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        return target

    def verify(self, path, certificate, *extra):
        result = subprocess.run(["osslsigncode", "verify", "-in", path, "-CAfile", certificate, *extra],
                                stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=120)
        return result.returncode, result.stdout + result.stderr

    def assert_verifies(self, path, *extra):
        status, said = self.verify(path, self.certificate, *extra)
        self.assertEqual(status, 0, said)
        self.assertIn("Signature verification: ok", said)
        self.assertRegex(said, r"Message digest algorithm\s*: SHA256")
        self.assertIn("Subject: " + SUBJECT, said)
        return said

    def read(self, path):
        with open(path, "rb") as f:
            return f.read()

    # ---- scenarios ----------------------------------------------------------------------

    def test_signed_with_certificate_and_key_it_verifies_against_that_certificate_only(self):
        signed = self.signed_copy("Libranto.exe", "--cert", self.certificate, "--key", self.key)
        self.assert_verifies(signed)
        self.assertNotEqual(self.verify(signed, self.stranger)[0], 0, "trusted by a certificate that did not sign it")
        status, said = self.verify(self.env.bin("Libranto.exe"), self.certificate)
        self.assertNotEqual(status, 0, "the unsigned program verified: " + said)

        # One byte of code changed after signing: the digest no longer matches.
        data = bytearray(self.read(signed))
        text = next(s for s in pe_compare.PeFile(bytes(data)).sections if s[0] == ".text")
        data[text[4] + 0x40] ^= 0xFF
        tampered = os.path.join(self.folder, "tampered.exe")
        with open(tampered, "wb") as f:
            f.write(data)
        status, said = self.verify(tampered, self.certificate)
        self.assertNotEqual(status, 0, "a changed program still verified: " + said)

    def test_signed_copy_differs_from_the_program_only_by_its_signature(self):
        signed = self.read(self.signed_copy("Libranto.exe", "--cert", self.certificate, "--key", self.key))
        self.assertEqual(self.read(self.env.bin("Libranto.exe")), self.unsigned, "signing a copy left the program")
        pe = pe_compare.PeFile(signed)
        self.assertIsNotNone(pe.certificate, "no certificate table")
        self.assertIsNotNone(pe_compare.compare(self.unsigned, signed))
        difference = pe_compare.compare(self.unsigned, signed, ignore_signature=True)
        self.assertIsNone(difference, str(difference))
        self.assertEqual(pe.stored_checksum(), pe.computed_checksum(), "the checksum was not brought up to date")

        # Signed again, in place: a new signature replaces the first one.
        again = os.path.join(self.folder, "again.exe")
        shutil.copy2(os.path.join(self.folder, "Libranto.exe"), again)
        result = self.sign("--cert", self.certificate, "--key", self.key, again)
        self.assertEqual(result.returncode, 0, result.stderr)
        said = self.assert_verifies(again)
        self.assertIn("Number of verified signatures: 1", said)
        self.assertIsNone(pe_compare.compare(self.unsigned, self.read(again), ignore_signature=True))

    def test_pkcs12_password_comes_from_the_environment_and_never_from_the_command_line(self):
        # osslsigncode as sign.sh finds it on PATH: a wrapper that writes down its arguments.
        wrapper = os.path.join(self.folder, "wrapper")
        os.makedirs(wrapper)
        arguments = os.path.join(self.folder, "arguments.txt")
        with open(os.path.join(wrapper, "osslsigncode"), "w", encoding="utf-8") as f:
            f.write(f"#!/bin/sh\nprintf '%s\\n' \"$@\" >> '{arguments}'\nexec '{shutil.which('osslsigncode')}' \"$@\"\n")
        os.chmod(os.path.join(wrapper, "osslsigncode"), 0o755)

        target = os.path.join(self.folder, "Libranto.exe")
        result = self.sign("--pkcs12", self.pkcs12, "--out", target, self.env.bin("Libranto.exe"),
                           password=self.password, path_prefix=wrapper)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assert_verifies(target)
        with open(arguments, encoding="utf-8") as f:
            passed = f.read()
        self.assertIn("-pkcs12", passed)
        self.assertIn("sha256", passed.split())
        for part in (self.password, self.password.split(";")[1]):
            self.assertNotIn(part, passed, "the password reached osslsigncode's command line")
            self.assertNotIn(part, result.stdout + result.stderr)

        wrong = os.path.join(self.folder, "wrong.exe")
        result = self.sign("--pkcs12", self.pkcs12, "--out", wrong, self.env.bin("Libranto.exe"), password="not it")
        self.assertNotEqual(result.returncode, 0)
        self.assertFalse(os.path.exists(wrong), "a file was left behind by a failed signing")
        self.assertEqual([n for n in os.listdir(self.folder) if ".signing." in n], [], "partial files left behind")
        result = self.sign("--pkcs12", self.pkcs12, "--out", wrong, self.env.bin("Libranto.exe"))
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("LIBRANTO_SIGN_PASSWORD", result.stderr)
        result = self.sign("--pkcs12", self.pkcs12, "--password", self.password, self.env.bin("Libranto.exe"))
        self.assertNotEqual(result.returncode, 0, "a password option was taken")
        self.assertEqual(self.read(self.env.bin("Libranto.exe")), self.unsigned)

    def test_time_stamp_from_a_time_stamp_authority(self):
        authority = TimeStampServer(os.path.join(self.folder, "tsa"))
        self.addCleanup(authority.stop)
        signed = self.signed_copy("Libranto.exe", "--cert", self.certificate, "--key", self.key,
                                  "--timestamp", authority.url)
        self.assertEqual(authority.requests, 1)
        said = self.assert_verifies(signed, "-TSA-CAfile", authority.certificate)
        self.assertIn("Timestamp Server Signature verification: ok", said)
        self.assertIsNone(pe_compare.compare(self.unsigned, self.read(signed), ignore_signature=True))
        # An authority that cannot be reached fails the signing rather than leaving it without a time stamp.
        authority.stop()
        result = self.sign("--cert", self.certificate, "--key", self.key, "--timestamp", authority.url, "--out",
                           os.path.join(self.folder, "late.exe"), self.env.bin("Libranto.exe"))
        self.assertNotEqual(result.returncode, 0)
        self.assertFalse(os.path.exists(os.path.join(self.folder, "late.exe")))

    def test_signed_package_installs_and_the_signed_program_runs_quietly(self):
        package = self.signed_copy("LibrantoDevServer.msi", "--cert", self.certificate, "--key", self.key,
                                   source=self.env.bin("LibrantoDevServer.msi"))
        self.assert_verifies(package)
        self.assertNotEqual(self.verify(package, self.stranger)[0], 0)

        # The development server from the signed package in place of the built one, until the end.
        self.assertEqual(self.env.msi_uninstall(self.env.bin("LibrantoDevServer.msi")), 0)
        self.addCleanup(self.reinstall_built_package, package)
        self.assertEqual(self.env.msi_install(package), 0, "the signed package did not install")
        self.reset()

        # The signed program with the archives beside it, as a setup lays them out.
        signed = self.signed_copy("Libranto.exe", "--pkcs12", self.pkcs12, password=self.password)
        for archive in ARCHIVES:
            shutil.copy2(self.env.bin(archive), self.folder)
        self.assertEqual(self.finish(self.start_program(signed, ["QUIET=1"]), timeout=240), SUCCESS)
        self.assertEqual(self.return_code(), 0)
        self.assertEqual(sorted(self.store_libraries()), sorted(LIBRARY_NAMES))
        log = self.run_log()
        self.assertIn("exit status 0", log)
        self.assertIn(self.env.windows_path(signed), log, "the run was not the signed copy's")

    def reinstall_built_package(self, package):
        self.assertEqual(self.env.msi_uninstall(package), 0)
        self.assertEqual(self.env.msi_install(self.env.bin("LibrantoDevServer.msi")), 0)
        self.reset()


if __name__ == "__main__":
    main()
