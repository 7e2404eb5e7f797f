// kuzu_peer.mjs PEER_DIR CSV_DIR QUERIES.json [--runs N] [--threads N] [--rows OUT.jsonl]
//
// Times the queries of QUERIES.json on an in-process peer graph database (the npm package kuzu
// 0.11.3) over the same package graph, for comparing with query_bench. Never part of the test
// command. Set-up, in a scratch folder outside the repository:
//
//     mkdir -p /tmp/peer && (cd /tmp/peer && npm init -y && npm install kuzu@0.11.3)
//     /usr/bin/python3 bench/queries/packages_expected.py --csv /tmp/pkg/csv
//     node bench/query_bench/kuzu_peer.mjs /tmp/peer /tmp/pkg/csv bench/queries/packages.json \
//         --threads 3 --rows /tmp/pkg/peer_rows.jsonl
//     /usr/bin/python3 bench/queries/packages_expected.py --compare /tmp/pkg/peer_rows.jsonl
//
// The graph is loaded into an in-memory database with COPY from the CSV tables that
// packages_expected.py writes (the load time is printed first), then each query runs once to warm
// up and N times (5 by default) timed, printing its row count, the best and the median
// milliseconds in query_bench's layout. The peer's algorithm procedures read the projected graph
// 'depends' (every Package and its DEPENDS_ON edges), made after the load. A query's "peer" text,
// when the entry has one, is run instead of "q" (the peer spells some functions and path forms
// otherwise). --threads caps the peer's threads per query (give query_bench's TARNEL_QUERY_THREADS
// the same number). --rows writes each result of the warm-up run as a JSON line {"name",
// "columns", "rows"}, which packages_expected.py --compare reads. A failing query prints its
// error and the run goes on.
//
// For a fair comparison on a shared machine, run the two alternately in the same period and keep
// each query's best time, e.g. three rounds of query_bench on each file form and this driver.

import fs from "node:fs";
import path from "node:path";
import { createRequire } from "node:module";

const usage =
  "usage: kuzu_peer.mjs PEER_DIR CSV_DIR QUERIES.json [--runs N] [--threads N] [--rows OUT.jsonl]\n";

function parseArguments(argv) {
  const args = { positional: [], runs: 5, threads: 0, rows: null };
  for (let i = 0; i < argv.length; ++i) {
    const arg = argv[i];
    if (arg === "--runs" || arg === "--threads" || arg === "--rows") {
      if (i + 1 >= argv.length) return null;
      const value = argv[++i];
      if (arg === "--rows") {
        args.rows = value;
      } else {
        const n = Number(value);
        if (!Number.isInteger(n) || n < 1) return null;
        args[arg.slice(2)] = n;
      }
    } else {
      args.positional.push(arg);
    }
  }
  return args.positional.length === 3 ? args : null;
}

const schema = [
  "CREATE NODE TABLE Package(name STRING PRIMARY KEY, version STRING, section STRING, " +
    "priority STRING, arch STRING, installed_size INT64)",
  "CREATE NODE TABLE Maintainer(email STRING PRIMARY KEY, name STRING)",
  "CREATE NODE TABLE Section(name STRING PRIMARY KEY)",
  "CREATE REL TABLE DEPENDS_ON(FROM Package TO Package, kind STRING)",
  "CREATE REL TABLE RECOMMENDS(FROM Package TO Package)",
  "CREATE REL TABLE MAINTAINED_BY(FROM Package TO Maintainer)",
  "CREATE REL TABLE IN_SECTION(FROM Package TO Section)",
];
const tables = [
  "Package",
  "Maintainer",
  "Section",
  "DEPENDS_ON",
  "RECOMMENDS",
  "MAINTAINED_BY",
  "IN_SECTION",
];

// Values as JSON: the peer's 64-bit integers come back as BigInt.
function plain(value) {
  if (typeof value === "bigint") return Number(value);
  if (Array.isArray(value)) return value.map(plain);
  if (value !== null && typeof value === "object") {
    return Object.fromEntries(Object.entries(value).map(([k, v]) => [k, plain(v)]));
  }
  return value;
}

async function runQuery(connection, text) {
  const result = await connection.query(text);
  const columns = await result.getColumnNames();
  const rows = (await result.getAll()).map((row) => columns.map((column) => plain(row[column])));
  result.close();
  return { columns, rows };
}

function milliseconds(start) {
  return Number(process.hrtime.bigint() - start) / 1e6;
}

async function main() {
  const args = parseArguments(process.argv.slice(2));
  if (!args) {
    process.stderr.write(usage);
    return 2;
  }
  const [peerDir, csvDir, queriesPath] = args.positional;
  const require = createRequire(path.join(path.resolve(peerDir), "package.json"));
  const kuzu = require("kuzu");
  const queries = JSON.parse(fs.readFileSync(queriesPath, "utf8"));

  const database = new kuzu.Database(":memory:");
  const connection = new kuzu.Connection(database, args.threads || null);
  const loadStart = process.hrtime.bigint();
  for (const statement of schema) await runQuery(connection, statement);
  for (const table of tables) {
    const file = path.resolve(csvDir, `${table}.csv`).replaceAll("'", "\\'");
    await runQuery(connection, `COPY ${table} FROM '${file}' (HEADER=true)`);
  }
  // The algorithm procedures run on a projected graph: the packages and their DEPENDS_ON edges.
  await runQuery(connection, "CALL project_graph('depends', ['Package'], ['DEPENDS_ON'])");
  console.log(`${"load".padEnd(30)}${milliseconds(loadStart).toFixed(1).padStart(11)} ms`);
  console.log(`${"query".padEnd(30)}${"rows".padStart(9)}${"best ms".padStart(11)}` +
              `${"median ms".padStart(11)}`);

  const rowsOut = args.rows ? fs.openSync(args.rows, "w") : null;
  let failed = false;
  for (const { name, q, peer } of queries) {
    const text = peer ?? q;
    let result;
    try {
      result = await runQuery(connection, text);
    } catch (error) {
      console.log(`${name.padEnd(30)} error: ${error.message.split("\n")[0]}`);
      failed = true;
      continue;
    }
    if (rowsOut !== null) {
      fs.writeSync(rowsOut, JSON.stringify({ name, columns: result.columns, rows: result.rows }) +
                   "\n");
    }
    const times = [];
    for (let run = 0; run < args.runs; ++run) {
      const start = process.hrtime.bigint();
      await runQuery(connection, text);
      times.push(milliseconds(start));
    }
    times.sort((a, b) => a - b);
    const median = times[Math.floor(times.length / 2)];
    console.log(`${name.padEnd(30)}${String(result.rows.length).padStart(9)}` +
                `${times[0].toFixed(2).padStart(11)}${median.toFixed(2).padStart(11)}`);
  }
  if (rowsOut !== null) fs.closeSync(rowsOut);
  return failed ? 1 : 0;
}

process.exitCode = await main();
