"""The vector metrics, the HNSW index, the text analyzer and BM25 agree with plain Python
recomputations: tests/engine/graph/indexes/index_reference_main.cpp prints the engine's inputs and
results, and each is recomputed here.

- Metrics: in double precision with `math`, within the error of 32-bit sums (Poincaré as -acosh).
- HNSW: recall@10 against brute force in the index's own distance, 5,000 random vectors inserted
  one by one, for the cosine and the Euclidean index.
- Analyzer: token characters are alphabetic or of category Nd, Nl or No, lower-cased one character
  at a time, on mixed-script text. Characters with the Other_Alphabetic property (combining vowel
  signs, circled letters) are left out of the text: the engine counts them as alphabetic by
  definition, while Python's isalpha() does not.
- BM25: a ten-line BM25 over the same tokens, within 1e-12."""
import json
import math
import random
import re
import subprocess
import unicodedata

import pytest

from conftest import BUILD_DIR

DRIVER = BUILD_DIR / "tests" / "index_reference"


def run_driver(*args, stdin=None):
    assert DRIVER.exists(), f"{DRIVER} is not built"
    out = subprocess.run([str(DRIVER), *map(str, args)], check=True, capture_output=True,
                         input=stdin.encode() if stdin is not None else None).stdout
    return json.loads(out)


def f32_tolerance(magnitude):
    return 1e-5 * magnitude + 1e-6


def test_metrics_match_math():
    doc = run_driver("metrics", 41)
    assert len(doc["pairs"]) == 120
    for pair in doc["pairs"]:
        a, b = pair["a"], pair["b"]
        dot = sum(x * y for x, y in zip(a, b))
        scale = sum(abs(x * y) for x, y in zip(a, b))
        na, nb = math.sqrt(sum(x * x for x in a)), math.sqrt(sum(y * y for y in b))
        cosine = dot / (na * nb) if na * nb > 0 else 0.0
        sd = sum((x - y) ** 2 for x, y in zip(a, b))
        assert pair["dot"] == pytest.approx(dot, abs=f32_tolerance(scale)), pair
        assert pair["cosine"] == pytest.approx(cosine, abs=f32_tolerance(1.0)), pair
        assert pair["euclidean"] == pytest.approx(-math.sqrt(sd), abs=f32_tolerance(na + nb)), pair
        su, sv = na * na, nb * nb
        if abs(1 - su) < 1e-3 or abs(1 - sv) < 1e-3:
            continue  # 1 - |v|^2 itself is beyond a 32-bit sum's precision there
        fa, fb = max(1 - su, 1e-7), max(1 - sv, 1e-7)
        x = max(1 + 2 * sd / (fa * fb), 1.0)
        poincare = -math.acosh(x)
        assert math.isfinite(pair["poincare"])
        assert pair["poincare"] == pytest.approx(poincare, rel=1e-4, abs=2e-3), pair


def brute_force(vectors, query, metric):
    if metric == 0:
        qn = math.sqrt(sum(x * x for x in query))

        def distance(v):
            d = qn * math.sqrt(sum(x * x for x in v))
            return 1 - sum(x * y for x, y in zip(query, v)) / d if d > 0 else 1.0
    else:
        def distance(v):
            return math.sqrt(sum((x - y) ** 2 for x, y in zip(query, v)))
    ranked = sorted(range(len(vectors)), key=lambda s: distance(vectors[s]))
    return set(ranked[:10])


@pytest.mark.parametrize("metric", [0, 2], ids=["cosine", "euclidean"])
def test_hnsw_recall_at_10(metric):
    doc = run_driver("hnsw", metric, 5000, 16, 40, 7)
    vectors = doc["vectors"]
    assert len(vectors) == 5000
    hits = 0
    for q in doc["queries"]:
        assert len(q["found"]) == 10
        hits += len(set(q["found"]) & brute_force(vectors, q["query"], metric))
    recall = hits / (10 * len(doc["queries"]))
    assert recall >= 0.95, recall


POOL_RANGES = [
    (0x20, 0x7E), (0xA0, 0xFF), (0x100, 0x17F), (0x370, 0x3FF), (0x400, 0x4FF), (0x531, 0x587),
    (0x5D0, 0x5EA), (0x621, 0x64A), (0x660, 0x669), (0x966, 0x96F), (0x2010, 0x2027),
    (0x2070, 0x209C), (0x2150, 0x2188), (0x2200, 0x22FF), (0x3041, 0x3096), (0x4E00, 0x4E40),
    (0x1F600, 0x1F64F),
]


def character_pool():
    pool = []
    for lo, hi in POOL_RANGES:
        for cp in range(lo, hi + 1):
            c = chr(cp)
            category = unicodedata.category(c)
            # Unassigned, marks (some are Other_Alphabetic) and format characters stay out.
            if category in ("Cn", "Mn", "Mc", "Me", "Cf", "Co", "Cs"):
                continue
            pool.append(c)
    return pool


def python_tokens(text):
    def is_token_char(c):
        return c.isalpha() or unicodedata.category(c) in ("Nd", "Nl", "No")
    tokens, current = [], []
    for c in text + " ":
        if is_token_char(c):
            current.append(c.lower())
        elif current:
            tokens.append("".join(current))
            current = []
    return tokens


@pytest.mark.parametrize("seed", [1, 2, 3])
def test_analyzer_matches_unicodedata(seed):
    rng = random.Random(seed)
    pool = character_pool()
    text = "".join(rng.choice(pool) if rng.random() < 0.8 else " " for _ in range(4000))
    text += " \u03a3\u039f\u03a3 \u0130stanbul x\u00b2 \u00c9COLE foo_bar-baz it's"
    tokens = [bytes.fromhex(t).decode() for t in run_driver("analyzer", stdin=text)["tokens"]]
    assert tokens == python_tokens(text)
    assert "\u03c3\u03bf\u03c3" in tokens


def bm25_reference(docs, query_terms, k1=1.2, b=0.75):
    n, avgdl = len(docs), sum(len(d) for d in docs) / len(docs)
    df = {t: sum(1 for d in docs if t in d) for t in query_terms}
    idf = {t: math.log((n - df[t] + 0.5) / (df[t] + 0.5) + 1) for t in query_terms}
    scores = []
    for d in docs:
        big_k = (len(d) / avgdl * b + (1 - b)) * k1
        scores.append(sum((d.count(t) * 2.2 * idf[t]) / (big_k + d.count(t))
                          for t in query_terms if d.count(t)) if avgdl > 0 else 0.0)
    return scores


def test_bm25_matches_a_plain_bm25():
    rng = random.Random(5)
    words = ["alpha", "Beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta", "42", "x7"]
    docs = [" ".join(rng.choice(words) + rng.choice(["", ",", ".", "!"])
                     for _ in range(rng.randint(0, 30))) for _ in range(300)]
    queries = ["alpha", "beta gamma", "Theta theta 42", "zeta unknown", "nothing here", "x7 eta"]
    lines = [f"D {len(docs)}", *docs, f"Q {len(queries)}", *queries]
    doc = run_driver("bm25", stdin="\n".join(lines) + "\n")

    def tokens(text):
        return [t.lower() for t in re.findall(r"[A-Za-z0-9]+", text)]
    token_docs = [tokens(d) for d in docs]
    for query, result in zip(queries, doc["queries"]):
        terms = []
        for t in tokens(query):
            if t not in terms and any(t in d for d in token_docs):
                terms.append(t)
        assert [bytes.fromhex(t).decode() for t in result["terms"]] == terms, query
        expected = bm25_reference(token_docs, terms)
        assert result["scores"] == pytest.approx(expected, abs=1e-12), query
        best = sorted((s for s in range(len(docs)) if expected[s] > 0 or
                       any(t in token_docs[s] for t in terms)), key=lambda s: (-expected[s], s))
        assert [hit[0] for hit in result["top"]] == best[:10], query
        for slot, score in result["top"]:
            assert score == pytest.approx(expected[slot], abs=1e-12)
