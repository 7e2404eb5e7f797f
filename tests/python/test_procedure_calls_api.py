"""Algorithm procedures called through the JSON API of the real server on the small fixture graph,
as the viewer's Query card sends them: a scope condition reads each candidate node as `n`, and one
written over another name is refused with a text that says so instead of scoping the call to no
node at all."""
import pytest

from api_support import post_json
from ws_support import Launched


@pytest.fixture(scope="module")
def server():
    launched = Launched()
    yield launched
    assert launched.stop() == 0


def cypher(port, query):
    return post_json(port, "/api/cypher", {"query": query})


@pytest.mark.parametrize("procedure", ["degree", "pagerank", "closeness", "louvain"])
def test_a_scope_condition_over_n_selects_its_nodes(server, procedure):
    status, body = cypher(
        server.port,
        f"CALL {procedure}({{node_type: 'Person', where: 'n.rank > 1'}}) YIELD node "
        "RETURN node.name AS name ORDER BY name",
    )
    assert status == 200, body
    assert body["data"] == [["Chen", "Dora", "Emil"]]


@pytest.mark.parametrize(
    "query,written,name",
    [
        ("CALL degree({node_type: 'Person', where: 'p.rank > 1'}) YIELD node RETURN node",
         "p.rank > 1", "p"),
        ("CALL pagerank({where: 'n.rank > 1 AND city.name = \"Oslo\"'}) YIELD node RETURN node",
         'n.rank > 1 AND city.name = "Oslo"', "city"),
        ("CALL ready_set({done: 'person.rank = 0'}) YIELD node RETURN node",
         "person.rank = 0", "person"),
    ],
)
def test_a_condition_over_another_name_is_refused_with_the_name_to_use(server, query, written,
                                                                        name):
    status, body = cypher(server.port, query)
    assert status == 422, body
    assert body["error"] == (
        f"query failed: Cypher execution error: invalid `where` predicate '{written}': "
        f"Undefined variable '{name}' \u2014 the predicate reads each candidate node as `n`, "
        "e.g. 'n.age > 30'"
    )
