#!/usr/bin/env python3
# Serves one update feed over HTTPS on 127.0.0.1 for the update test: prints the port it
# listens on, then one line per request ("GET /appcast.xml").
#   feed-server.py CERT KEY FEED
import http.server
import ssl
import sys

cert, key, feed = sys.argv[1:4]
body = open(feed, "rb").read()


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        print("GET " + self.path, flush=True)
        self.send_response(200)
        self.send_header("Content-Type", "application/rss+xml")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
