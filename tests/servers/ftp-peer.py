#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# A private FTP server for the tests: plain FTP and explicit FTPS (AUTH TLS) on two loopback ports, one user.
# Usage: ftp-peer.py HOME PLAIN_PORT TLS_PORT USER PASSWORD CERT KEY
import logging
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, TLS_DTPHandler, TLS_FTPHandler
from pyftpdlib.ioloop import IOLoop
from pyftpdlib.servers import FTPServer

home, plain_port, tls_port, user, password, cert, key = sys.argv[1:8]
logging.basicConfig(level=logging.INFO, stream=sys.stderr)

authorizer = DummyAuthorizer()
authorizer.add_user(user, password, home, perm="elradfmwMT")


class Plain(FTPHandler):
    pass


class SecureData(TLS_DTPHandler):
    # A client may start the TLS handshake of a data connection before it sends the command that uses it
    # (libcurl does); the stock handler takes that early data for a closed connection and drops it.
    def readable(self):
        if self._ssl_accepting:
            return True
        return super().readable()


class Secure(TLS_FTPHandler):
    dtp_handler = SecureData


for handler in (Plain, Secure):
    handler.authorizer = authorizer
    handler.permit_foreign_addresses = False
    handler.passive_ports = None
    handler.banner = "Mervo test FTP server ready."
Secure.certfile = cert
Secure.keyfile = key
# A client that asked for TLS must get it on both connections; one that did not is refused.
Secure.tls_control_required = True
Secure.tls_data_required = True

ioloop = IOLoop()
plain = FTPServer(("127.0.0.1", int(plain_port)), Plain, ioloop=ioloop)
secure = FTPServer(("127.0.0.1", int(tls_port)), Secure, ioloop=ioloop)
plain.max_cons = secure.max_cons = 64
plain.serve_forever(handle_exit=True)
