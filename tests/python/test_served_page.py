"""The built `tarnel-visual` serves the browser client it was built with: GET / answers the bundle's
own index.html, and the script and style sheets the page loads their bundle files, byte for byte. A build
that asked for the client (TARNEL_WEB, the default) and embedded none fails here instead of serving
500 on /."""
import pathlib
import re
import urllib.error
import urllib.request

import pytest

from cli_process import Serving, write_graph
from conftest import BUILD_DIR


def cache_entry(name):
    """The value of `name` in the build folder's CMake cache, or None."""
    for line in (BUILD_DIR / "CMakeCache.txt").read_text().splitlines():
        key, sep, value = line.partition("=")
        if sep and key.split(":")[0] == name:
            return value
    return None


def bundle_dir():
    """The client bundle the build embeds (its own Vite output unless TARNEL_WEB_DIST names one)."""
    dist = cache_entry("TARNEL_WEB_DIST")
    if dist:
        return pathlib.Path(dist)
    return BUILD_DIR / "visual-cli" / "web-dist"


def fetch(port, path):
    """(status, content type, body) of GET `path`, an error status included."""
    try:
        with urllib.request.urlopen(f"http://127.0.0.1:{port}{path}", timeout=30) as response:
            return response.status, response.headers.get("Content-Type"), response.read()
    except urllib.error.HTTPError as error:
        return error.code, error.headers.get("Content-Type"), error.read()


@pytest.fixture
def serving(tmp_path):
    write_graph(tmp_path / "g.trn", types=2, nodes=5, edges=4)
    server = Serving(["--no-open", "--port", "0", "g.trn"], cwd=tmp_path)
    try:
        yield server
    finally:
        server.close()


def test_root_answers_the_page_and_its_files(serving):
    if cache_entry("TARNEL_WEB") in ("OFF", "FALSE", "0", "NO"):
        pytest.skip("this build was configured without the browser client (TARNEL_WEB=OFF)")
    port = serving.launch["port"]
    status, content_type, page = fetch(port, "/")
    assert (status, content_type) == (200, "text/html"), page.decode(errors="replace")
    assert page == (bundle_dir() / "index.html").read_bytes()
    # The page names its files relative to itself ("./assets/...").
    files = re.findall(rb'<(?:script|link)[^>]* (?:src|href)="\./([^"]+)"', page)
    assert any(f.endswith(b".js") for f in files), "the page loads no script"
    for name in files:
        name = name.decode()
        status, content_type, body = fetch(port, "/" + name)
        assert status == 200
        assert content_type == ("text/javascript" if name.endswith(".js") else "text/css")
        assert body == (bundle_dir() / name).read_bytes()
