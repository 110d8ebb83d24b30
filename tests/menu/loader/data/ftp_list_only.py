# An FTP server for the loader tests whose FEAT offers no MLST, so that a
# client must read Unix LIST output: pyftpdlib with MLSD and MLST removed.
# Usage: python3 ftp_list_only.py <port> <root> <user> <password>
# Logs every command to standard error, as "python3 -m pyftpdlib -D" does.
import logging
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


class ListOnlyHandler(FTPHandler):
    proto_cmds = {name: info for name, info in FTPHandler.proto_cmds.items() if name not in ("MLSD", "MLST")}


def main():
    port, root, user, password = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
    logging.basicConfig(level=logging.DEBUG, format="[%(levelname)1.1s %(asctime)s] %(message)s")
    authorizer = DummyAuthorizer()
    authorizer.add_user(user, password, root)
    ListOnlyHandler.authorizer = authorizer
    server = FTPServer(("127.0.0.1", port), ListOnlyHandler)
    server.serve_forever()


if __name__ == "__main__":
    main()
