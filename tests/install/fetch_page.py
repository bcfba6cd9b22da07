"""Starts `PROGRAM serve` with its default page folder, fetches the page as
a browser would (the token moves into a cookie) and checks that it holds
MARKER; stops the server."""
import http.cookiejar
import re
import subprocess
import sys
import urllib.request

program, marker = sys.argv[1], sys.argv[2]
server = subprocess.Popen([program, "serve", "--port", "0", "--quiet"], stdout=subprocess.PIPE, text=True)
try:
    line = server.stdout.readline()
    match = re.search(r"serving (http://\S+)", line)
    if not match:
        sys.exit(f"serve did not start: {line!r}")
    opener = urllib.request.build_opener(urllib.request.HTTPCookieProcessor(http.cookiejar.CookieJar()))
    page = opener.open(match.group(1), timeout=30).read().decode()
    if marker not in page:
        sys.exit("the page served is not the installed one")
finally:
    server.terminate()
    server.wait(timeout=30)
