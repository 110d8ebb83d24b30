# An FTP server for the loader tests whose FEAT offers no MLST, so that a
# client must read Unix LIST output: pyftpdlib with MLSD and MLST removed.
# With --garbled every listing starts with a line that is no listing line.
# Usage: python3 ftp_list_only.py <port> <root> <user> <password> [--garbled]
# Logs every command to standard error, as "python3 -m pyftpdlib -D" does.
import logging
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


class ListOnlyHandler(FTPHandler):
    proto_cmds = {name: info for name, info in FTPHandler.proto_cmds.items() if name not in ("MLSD", "MLST")}


class GarbledFS(AbstractedFS):
    def format_list(self, basedir, listing, ignore_err=True):
        yield b"this is no listing line\r\n"
        yield from super().format_list(basedir, listing, ignore_err)


def main():
    port, root, user, password = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
    if "--garbled" in sys.argv[5:]:
        ListOnlyHandler.abstracted_fs = GarbledFS
    logging.basicConfig(level=logging.DEBUG, format="[%(levelname)1.1s %(asctime)s] %(message)s")
    authorizer = DummyAuthorizer()
    authorizer.add_user(user, password, root)
    ListOnlyHandler.authorizer = authorizer
    server = FTPServer(("127.0.0.1", port), ListOnlyHandler)
    server.serve_forever()


if __name__ == "__main__":
    main()
