"""A small SMTP server for the mail tests, on 127.0.0.1 only.

Run with Debian's /usr/bin/python3 (python3-aiosmtpd). Arguments:
  --tls CERT KEY    offer STARTTLS with this certificate
  --auth USER PASS  accept this login (only after STARTTLS)
  --hang            accept connections and never answer (no greeting)

Talks to the test over its standard streams:
  stdout: "PORT <n>" once listening, then one line per received mail:
          "MAIL from=<hex> rcpt=<hex>,<hex> tls=<0|1> auth=<hex> raw=<hex> content=<hex>"
          (hex = the bytes in hexadecimal; raw = the DATA part exactly as it
          came over the wire, dot-stuffing included, up to the final ".")
  stdin:  the server ends when its standard input closes or reads "quit".
"""

import asyncio
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult


def hexa(data):
    if isinstance(data, str):
        data = data.encode("utf-8", "surrogateescape")
    return data.hex()


def emit(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


class RecordingSMTP(SMTP):
    """Keeps the bytes received after the DATA command, before un-stuffing."""

    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.wire = bytearray()
        self.in_data = False
        self.used_tls = False

    def data_received(self, data):
        if self.in_data:
            self.wire.extend(data)
        super().data_received(data)

    async def smtp_DATA(self, arg):
        self.wire = bytearray()
        self.in_data = True
        try:
            await super().smtp_DATA(arg)
        finally:
            self.in_data = False

    async def smtp_STARTTLS(self, arg):
        await super().smtp_STARTTLS(arg)
        if self._tls_protocol is not None:
            self.used_tls = True


class Handler:
    async def handle_DATA(self, server, session, envelope):
        raw = bytes(server.wire)
        end = raw.find(b"\r\n.\r\n")
        if end >= 0:
            raw = raw[: end + 2]
        auth = session.auth_data if session.authenticated else b""
        if isinstance(auth, str):
            auth = auth.encode()
        emit(
            "MAIL from=%s rcpt=%s tls=%d auth=%s raw=%s content=%s"
            % (
                hexa(envelope.mail_from),
                ",".join(hexa(r) for r in envelope.rcpt_tos),
                1 if server.used_tls else 0,
                hexa(auth or b""),
                hexa(raw),
                hexa(envelope.original_content or b""),
            )
        )
        return "250 OK"


def make_authenticator(user, password):
    def authenticator(server, session, envelope, mechanism, auth_data):
        login = auth_data.login.decode() if isinstance(auth_data.login, bytes) else auth_data.login
        secret = auth_data.password.decode() if isinstance(auth_data.password, bytes) else auth_data.password
        ok = login == user and secret == password
        return AuthResult(success=ok, auth_data=login if ok else None, handled=False)

    return authenticator


class Silent(asyncio.Protocol):
    def connection_made(self, transport):
        self.transport = transport


async def main(argv):
    tls = None
    auth = None
    hang = False
    i = 0
    while i < len(argv):
        if argv[i] == "--tls":
            tls = (argv[i + 1], argv[i + 2])
            i += 3
        elif argv[i] == "--auth":
            auth = (argv[i + 1], argv[i + 2])
            i += 3
        elif argv[i] == "--hang":
            hang = True
            i += 1
        else:
            raise SystemExit("unknown argument " + argv[i])

    loop = asyncio.get_running_loop()
    if hang:
        factory = Silent
    else:
        context = None
        if tls is not None:
            context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
            context.load_cert_chain(tls[0], tls[1])
        kwargs = {"tls_context": context, "require_starttls": False, "auth_require_tls": True}
        if auth is not None:
            kwargs["authenticator"] = make_authenticator(*auth)
            kwargs["auth_required"] = False
        handler = Handler()
        factory = lambda: RecordingSMTP(handler, hostname="qeltest.local", **kwargs)  # noqa: E731

    server = await loop.create_server(factory, host="127.0.0.1", port=0)
    port = server.sockets[0].getsockname()[1]
    emit("PORT %d" % port)

    done = loop.create_future()

    def on_input():
        line = sys.stdin.readline()
        if not line or line.strip() == "quit":
            if not done.done():
                done.set_result(None)

    loop.add_reader(sys.stdin.fileno(), on_input)
    await done
    server.close()


if __name__ == "__main__":
    asyncio.run(main(sys.argv[1:]))
