"""`close()` waits for the server with the interpreter lock released: while it waits for a graph
query that is still running on the blocking pool (and for a WebSocket that stays open), another
Python thread keeps running, and the handle refuses to be read or closed again meanwhile."""
import pytest

from cli_process import write_graph
from native_support import run_case, run_case_process


@pytest.fixture(scope="module")
def graph(tmp_path_factory):
    # Large enough that betweenness centrality runs for a good while.
    return write_graph(tmp_path_factory.mktemp("native_lock") / "g.trn", 3, 15000, 80000)


def test_another_thread_runs_while_close_waits(graph):
    result = run_case(f"""
        import asyncio, threading, time
        from ws_support import SESSION_INFO, connect, frame, recv_frame

        server = _native._serve_path({str(graph)!r})
        outcome = []
        seen = {{"runs": 0, "read": None, "close": None}}

        async def main():
            ws = await connect(f"ws://127.0.0.1:{{server.port}}/ws")
            assert frame(await recv_frame(ws))[0] == SESSION_INFO
            await ws.send(json.dumps({{"type": "cypher", "request_id": "slow",
                "query": "CALL betweenness() YIELD node, score RETURN count(*) AS c"}}))
            # A head start, so that the query is on the blocking pool when close() begins.
            await asyncio.sleep(0.3)
            closing = threading.Thread(target=lambda: outcome.append(server.close()))
            closing.start()
            while closing.is_alive():
                seen["runs"] += 1
                try:
                    server.url
                except RuntimeError as error:
                    seen["read"] = type(error).__name__
                    try:
                        server.close()
                    except RuntimeError as error:
                        seen["close"] = type(error).__name__
                time.sleep(0.001)
            closing.join()
            await ws.close()

        asyncio.run(main())
        report([outcome, seen["runs"] > 0, seen["read"], seen["close"], server.closed])
    """)
    assert result == [["closed"], True, "RuntimeError", "RuntimeError", True]


def test_the_interpreter_exits_quietly_past_a_running_server(graph):
    # One server dropped while its query runs, one never closed: the process still ends cleanly.
    proc = run_case_process(f"""
        import asyncio
        from ws_support import SESSION_INFO, connect, frame, recv_frame

        kept = _native._serve_path({str(graph)!r})
        dropped = _native._serve_path({str(graph)!r})

        async def main():
            global dropped
            ws = await connect(f"ws://127.0.0.1:{{dropped.port}}/ws")
            assert frame(await recv_frame(ws))[0] == SESSION_INFO
            await ws.send(json.dumps({{"type": "cypher", "request_id": "slow",
                "query": "CALL betweenness() YIELD node, score RETURN count(*) AS c"}}))
            await asyncio.sleep(0.3)
            del dropped

        asyncio.run(main())
    """)
    assert proc.stdout == ""
    assert proc.stderr == ""
