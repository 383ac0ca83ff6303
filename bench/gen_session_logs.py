#!/usr/bin/env python3
"""Generate a synthetic corpus of Claude Code session logs (JSON Lines).

Layout written under --root (the root stands in for a home folder):

    <root>/.claude/projects/<project-slug>/<session-uuid>.jsonl
    <root>/.claude/projects/<project-slug>/<session-uuid>/subagents/agent-<hex>.jsonl
    <root>/.claude/corpus-manifest.json        (what was generated + reference totals)

Lines are compact JSON (no blanks after ',' and ':'), as Claude Code writes them;
tools that scan lines byte-wise for '"timestamp":"' rely on that.

What the corpus contains, all drawn from one random.Random(seed):
  * user prompt lines, assistant lines (one line per content block, so one
    message id + request id spans several lines of a file), tool_result lines
    with a large toolUseResult copy, system lines, summary and
    file-history-snapshot lines (no top-level timestamp);
  * usage with input_tokens, output_tokens, cache_creation_input_tokens,
    cache_read_input_tokens, cache_creation.ephemeral_5m/1h_input_tokens,
    service_tier and, for models that have a fast mode, speed;
  * a mix of Claude model ids that are rows of LiteLLM's price table, plus
    "<synthetic>" error messages with zero usage;
  * resumed sessions: a new session file that first replays the parent
    session's lines verbatim (same message.id + requestId + timestamps, new
    sessionId) and then continues -> cross-file duplicates;
  * sub-agent logs under <session-uuid>/subagents/ with isSidechain=true;
  * non-final content-block lines of a message that carry a smaller
    output_tokens than the final line (--partial-usage-share);
  * malformed lines (--malformed-rate): truncated JSON, garbage, JSON that is
    not an object, bad/missing timestamp, bad "version", token counts as text;
    some files end in a truncated line without a newline; a raw U+2028 inside
    some text values (--u2028-rate; JSON allows it, line splitters that treat
    U+2028 as a line end lose such a line);
  * edge files (--edge-files, on by default): one empty .jsonl and one .jsonl
    holding invalid UTF-8 (neither carries usage).

Timestamps (UTC, millisecond precision, 'Z') fall in the 30 days that end at
the end of --end (a UTC date, default: today).  Each file's mtime is set to its
last line's time.  The output is byte-for-byte identical for the same
(--seed, --mb, --end) and options.

The manifest's "reference" block prices every counted entry with the app's
cost-summary rules (dedup by "id:requestId", larger output wins, earliest
file wins ties; "<synthetic>" skipped; 200k tier per token category; 1-hour
cache writes at their own price; fast multiplier), per UTC day, using the
LiteLLM prices in PRICES below.  Lines holding U+2028/U+2029/U+0085 are
excluded from "reference" (as a reader that also splits lines there sees them)
and included in "reference_newline_split" (the app splits at LF only, so
bench/compare_costs.py checks against this one).
"""

import argparse
import datetime as dt
import json
import os
import random
import sys

# ---------------------------------------------------------------------------
# Models.  Prices are US dollars per token, copied from the rows of LiteLLM's
# model_prices_and_context_window.json (BerriAI/litellm, stored version at
# commit 00035b69f416be24e2e323c13198d9b7d2d1bdf9).  Keys per model:
# in, out, cw (5-minute cache write), cw1h, cr, the *_200k tier prices
# (None when the row has none) and fast (provider_specific_entry.fast).
# ---------------------------------------------------------------------------
PRICES = {
    "claude-opus-4-8": dict(inp=5e-06, out=2.5e-05, cw=6.25e-06, cw1h=1e-05, cr=5e-07, fast=2.0),
    "claude-sonnet-5": dict(inp=2e-06, out=1e-05, cw=2.5e-06, cw1h=4e-06, cr=2e-07),
    "claude-fable-5": dict(inp=1e-05, out=5e-05, cw=1.25e-05, cw1h=2e-05, cr=1e-06),
    "claude-sonnet-4-5-20250929": dict(inp=3e-06, out=1.5e-05, cw=3.75e-06, cw1h=6e-06, cr=3e-07,
                                       inp200=6e-06, out200=2.25e-05, cw200=7.5e-06, cr200=6e-07),
    "claude-haiku-4-5-20251001": dict(inp=1e-06, out=5e-06, cw=1.25e-06, cw1h=2e-06, cr=1e-07),
    "claude-opus-4-6": dict(inp=5e-06, out=2.5e-05, cw=6.25e-06, cw1h=1e-05, cr=5e-07, fast=6.0),
    "claude-opus-4-7": dict(inp=5e-06, out=2.5e-05, cw=6.25e-06, cw1h=1e-05, cr=5e-07, fast=6.0),
    "claude-sonnet-4-6": dict(inp=3e-06, out=1.5e-05, cw=3.75e-06, cw1h=6e-06, cr=3e-07),
    "claude-opus-4-1-20250805": dict(inp=1.5e-05, out=7.5e-05, cw=1.875e-05, cw1h=3e-05, cr=1.5e-06),
}

# (model id, weight as the main model of a session, context limit, has fast mode)
MAIN_MODELS = [
    ("claude-opus-4-8", 24, 1_000_000, True),
    ("claude-sonnet-5", 18, 1_000_000, False),
    ("claude-fable-5", 9, 1_000_000, False),
    ("claude-sonnet-4-5-20250929", 14, 200_000, False),
    ("claude-haiku-4-5-20251001", 8, 200_000, False),
    ("claude-opus-4-6", 7, 1_000_000, True),
    ("claude-opus-4-7", 4, 1_000_000, True),
    ("claude-sonnet-4-6", 8, 1_000_000, False),
    ("claude-opus-4-1-20250805", 8, 200_000, False),
]
FAST_MODELS = {m[0] for m in MAIN_MODELS if m[3]}
SUBAGENT_MODELS = [("claude-haiku-4-5-20251001", 6), ("claude-sonnet-5", 3), ("claude-sonnet-4-5-20250929", 1)]

VERSIONS = ["2.1.301", "2.1.318", "2.1.330", "2.1.339", "2.1.346"]

TOOLS = ["Read", "Edit", "Bash", "Grep", "Glob", "Write", "TodoWrite", "MultiEdit", "WebFetch", "Task"]
TOOL_WEIGHTS = [30, 22, 20, 9, 5, 5, 4, 2, 2, 1]

WORDS = (
    "let var const fn return if else for while match struct enum impl self Some None Ok Err "
    "import export class def async await try catch throw new this value result error config "
    "path file line token cache model cost usage session project refresh price table entry "
    "parse decode encode json string number array object map set list index count total day "
    "hour minute today window menu bar account status login logout switch profile limit reset "
    "the a of to in and is that it for on with as be at by from or an this will can should "
    "println! console.log assert expect test fixture mock spec build run cargo swift npm git "
    "{ } ( ) [ ] ; , . = == != => -> :: + - * / < > && || ! ? : "
).split() + ["naïve", "größe", "café", "日本語", "Привет", "🚀", "✓", "—", "€"]

SEPARATORS = ("\u2028", "\u2029", "\u0085")
B62 = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"


def dumps(obj):
    return json.dumps(obj, separators=(",", ":"), ensure_ascii=False)


def iso(ts_ms):
    t = dt.datetime.fromtimestamp(ts_ms / 1000.0, tz=dt.timezone.utc)
    return t.strftime("%Y-%m-%dT%H:%M:%S.") + "%03dZ" % (ts_ms % 1000)


def utc_day(ts_ms):
    return dt.datetime.fromtimestamp(ts_ms / 1000.0, tz=dt.timezone.utc).strftime("%Y-%m-%d")


class Gen:
    def __init__(self, args):
        self.a = args
        self.rng = random.Random(args.seed)
        r = self.rng
        n = 700_000
        parts = []
        for i in range(n):
            parts.append(r.choice(WORDS))
            parts.append("\n" if i % 11 == 10 else " ")
        self.filler = "".join(parts)
        self.stats = dict(files=0, session_files=0, resumed_files=0, subagent_files=0, lines=0,
                          user_prompt_lines=0, tool_result_lines=0, assistant_lines=0,
                          assistant_messages=0, synthetic_lines=0, system_lines=0,
                          meta_lines_without_timestamp=0, malformed_lines=0,
                          truncated_file_ends=0, empty_lines=0, lines_with_unicode_separator=0,
                          replayed_lines=0, partial_usage_lines=0, bytes=0)
        self.malformed_kinds = {}
        self.allow_marathon = True
        # per file: dict(path, earliest, earliest_nl, ents=[(entry, counted_split_at_separators, counted_nl)])
        self.file_entries = []

    # --- ids -------------------------------------------------------------
    def b62(self, n):
        r = self.rng
        return "".join(B62[r.randrange(62)] for _ in range(n))

    def uuid(self):
        x = self.rng.getrandbits(128)
        x = (x & ~(0xF << 76)) | (0x4 << 76)
        x = (x & ~(0x3 << 62)) | (0x2 << 62)
        h = "%032x" % x
        return "%s-%s-%s-%s-%s" % (h[:8], h[8:12], h[12:16], h[16:20], h[20:])

    def text(self, lo, hi):
        n = self.rng.randint(lo, hi)
        o = self.rng.randrange(0, len(self.filler) - n - 1)
        s = self.filler[o:o + n]
        if self.a.u2028_rate > 0 and self.rng.random() < self.a.u2028_rate:
            k = self.rng.randrange(0, max(1, len(s)))
            s = s[:k] + self.rng.choice(SEPARATORS) + s[k:]
        return s

    def wchoice(self, items, weights):
        return self.rng.choices(items, weights=weights, k=1)[0]

    # --- one session -------------------------------------------------------
    def session(self, proj, sid, cwd, start_ms, version, model, ctx_limit, fast_capable,
                sidechain=False, agent_id=None, max_prompts=None):
        """Generate one session (or one sub-agent log).  Returns (items, last_ts_ms):
        items is a list of (line object, usage entry or None) in file order."""
        r = self.rng
        a = self.a
        out = []  # list of (line object, usage entry or None)
        t = start_ms
        parent = None
        one_hour_cache = r.random() < 0.45
        fast_session = fast_capable and r.random() < 0.12
        ctx = r.randint(14_000, 26_000)
        branch = r.choice(["main", "main", "main", "dev", "feature/menu", "fix/parser"])
        base = {"parentUuid": None, "isSidechain": sidechain, "userType": "external", "cwd": cwd,
                "sessionId": sid, "version": version, "gitBranch": branch}
        if agent_id:
            base["agentId"] = agent_id

        def stamp(obj):
            nonlocal parent
            u = self.uuid()
            obj["parentUuid"] = parent
            obj["uuid"] = u
            obj["timestamp"] = iso(t)
            parent = u
            return obj

        if not sidechain and r.random() < 0.5:
            mid = self.uuid()
            out.append(({"type": "file-history-snapshot", "messageId": mid,
                         "snapshot": {"messageId": mid, "trackedFileBackups": {}, "timestamp": iso(t)},
                         "isSnapshotUpdate": False}, None))
            self.stats["meta_lines_without_timestamp"] += 1
        if max_prompts:
            n_prompts = max_prompts
        elif sidechain:
            n_prompts = r.randint(1, 4)
        elif r.random() < 0.02 and self.allow_marathon:
            n_prompts = r.randint(60, 150)  # a marathon session: a file of 5-15 MB
        else:
            n_prompts = int(min(40, r.expovariate(1 / 7.0))) + 1
        # context size at which Claude Code compacts: 80% of a 200k window; sessions of
        # 1M-context models (and "[1m]" sessions of claude-sonnet-4-5) may grow past 200k
        # tokens, which brings LiteLLM's *_above_200k_tokens prices into play
        if ctx_limit > 200_000:
            ctx_cap = r.choice([160_000, 160_000, 160_000, 300_000, 450_000, 800_000])
        else:
            ctx_cap = 160_000
        cur_model = model
        for _p in range(n_prompts):
            if _p > 0:
                if t > self.win_end - 3 * 3_600_000:
                    break  # keep sessions inside the window
                gap = r.random()
                if gap < 0.7:
                    t += r.randint(20_000, 300_000)
                elif gap < 0.92:
                    t += r.randint(300_000, 1_500_000)
                else:
                    t += r.randint(1_500_000, 5 * 3_600_000)
            if not sidechain and r.random() < 0.03:
                cur_model = self.wchoice([m[0] for m in MAIN_MODELS], [m[1] for m in MAIN_MODELS])
            obj = dict(base)
            obj["type"] = "user"
            obj["message"] = {"role": "user", "content": self.text(20, 1500)}
            out.append((stamp(obj), None))
            self.stats["user_prompt_lines"] += 1
            n_req = int(min(30, r.expovariate(1 / 6.0))) + 1
            for q in range(n_req):
                if q > 0 and t > self.win_end - 900_000:
                    break  # keep sessions inside the window
                last = q == n_req - 1
                t += r.randint(1_500, 40_000)
                if r.random() < 0.004:
                    # an API error turned into a synthetic assistant message (no request id)
                    obj = dict(base)
                    obj["type"] = "assistant"
                    obj["message"] = {"id": self.uuid(), "model": "<synthetic>", "role": "assistant",
                                      "stop_reason": "stop_sequence", "stop_sequence": "", "type": "message",
                                      "usage": {"input_tokens": 0, "output_tokens": 0,
                                                "cache_creation_input_tokens": 0, "cache_read_input_tokens": 0,
                                                "server_tool_use": {"web_search_requests": 0},
                                                "service_tier": None},
                                      "content": [{"type": "text", "text": "API Error: Request was aborted."}]}
                    obj["isApiErrorMessage"] = True
                    st = stamp(obj)
                    out.append((st, dict(hash=None, model="<synthetic>", ts=t, inp=0, out=0, cw=0, cw1h=0,
                                         cr=0, speed=None)))
                    self.stats["synthetic_lines"] += 1
                    continue
                # blocks of this response
                blocks = []
                if r.random() < 0.55:
                    blocks.append(("thinking", None))
                if last or r.random() < 0.5:
                    blocks.append(("text", None))
                if not last:
                    for _ in range(1 if r.random() < 0.8 else r.randint(2, 3)):
                        blocks.append(("tool_use", self.wchoice(TOOLS, TOOL_WEIGHTS)))
                if not blocks:
                    blocks.append(("text", None))
                # usage
                new_tokens = r.randint(300, 9_000) if q > 0 else r.randint(1_000, 25_000)
                if ctx + new_tokens > ctx_cap:
                    # compaction
                    sysobj = dict(base)
                    sysobj["type"] = "system"
                    sysobj["subtype"] = "compact_boundary"
                    sysobj["content"] = "Conversation compacted"
                    sysobj["level"] = "info"
                    sysobj["compactMetadata"] = {"trigger": "auto", "preTokens": ctx}
                    out.append((stamp(sysobj), None))
                    self.stats["system_lines"] += 1
                    ctx = r.randint(14_000, 30_000)
                cw = new_tokens
                cr = ctx
                inp = r.choice([1, 2, 3, 4, 5, 6, 8, 10, 12]) if r.random() < 0.93 else r.randint(20, 9_000)
                outt = int(r.lognormvariate(5.6, 1.0)) + 1
                outt = min(outt, 32_000)
                ctx += new_tokens + outt
                cw1h = cw if one_hour_cache else 0
                usage = {"input_tokens": inp, "cache_creation_input_tokens": cw, "cache_read_input_tokens": cr,
                         "cache_creation": {"ephemeral_5m_input_tokens": cw - cw1h,
                                            "ephemeral_1h_input_tokens": cw1h},
                         "output_tokens": outt, "service_tier": "standard"}
                speed = None
                if cur_model in FAST_MODELS:
                    speed = "fast" if fast_session else "standard"
                    usage["speed"] = speed
                msg_id = "msg_01" + self.b62(22)
                req_id = "req_011C" + self.b62(20)
                entry_base = dict(hash=msg_id + ":" + req_id, model=cur_model, inp=inp, cw=cw, cw1h=cw1h,
                                  cr=cr, speed=speed)
                partial = r.random() < a.partial_usage_share and len(blocks) > 1
                tool_uses = []
                for bi, (kind, tool) in enumerate(blocks):
                    t += r.randint(50, 4_000)
                    if kind == "thinking":
                        content = [{"type": "thinking", "thinking": self.text(200, 4000),
                                    "signature": self.b62(r.randint(300, 1400))}]
                    elif kind == "text":
                        content = [{"type": "text", "text": self.text(40, 3000)}]
                    else:
                        tid = "toolu_01" + self.b62(22)
                        inpt = self.tool_input(tool, cwd)
                        content = [{"type": "tool_use", "id": tid, "name": tool, "input": inpt}]
                        tool_uses.append((tid, tool, inpt))
                    u = dict(usage)
                    u["cache_creation"] = dict(usage["cache_creation"])
                    final = bi == len(blocks) - 1
                    if partial and not final:
                        u["output_tokens"] = max(1, int(outt * r.uniform(0.01, 0.6)))
                        self.stats["partial_usage_lines"] += 1
                    obj = dict(base)
                    obj["type"] = "assistant"
                    obj["message"] = {"id": msg_id, "type": "message", "role": "assistant", "model": cur_model,
                                      "content": content, "stop_reason": "tool_use" if tool_uses and final else (
                                          "end_turn" if final else None), "stop_sequence": None, "usage": u}
                    obj["requestId"] = req_id
                    e = dict(entry_base)
                    e["out"] = u["output_tokens"]
                    e["ts"] = t
                    out.append((stamp(obj), e))
                    self.stats["assistant_lines"] += 1
                self.stats["assistant_messages"] += 1
                for tid, tool, inpt in tool_uses:
                    t += r.randint(100, 60_000)
                    res = self.tool_result(tool, inpt)
                    obj = dict(base)
                    obj["type"] = "user"
                    obj["message"] = {"role": "user", "content": [
                        {"tool_use_id": tid, "type": "tool_result", "content": res}]}
                    obj["toolUseResult"] = {"type": "text", "file": {"filePath": inpt.get("file_path", cwd),
                                                                      "content": res}} \
                        if tool in ("Read",) else {"stdout": res, "stderr": "", "interrupted": False}
                    out.append((stamp(obj), None))
                    self.stats["tool_result_lines"] += 1
        return out, t

    def tool_input(self, tool, cwd):
        r = self.rng
        f = "%s/src/%s.%s" % (cwd, r.choice(["main", "parser", "cache", "pricing", "menu", "auth", "util"]),
                             r.choice(["swift", "rs", "ts", "py"]))
        if tool == "Read":
            return {"file_path": f}
        if tool == "Edit":
            return {"file_path": f, "old_string": self.text(20, 1200), "new_string": self.text(20, 2400)}
        if tool == "MultiEdit":
            return {"file_path": f, "edits": [{"old_string": self.text(10, 400), "new_string": self.text(10, 600)}
                                              for _ in range(r.randint(2, 4))]}
        if tool == "Write":
            return {"file_path": f, "content": self.text(200, 20_000)}
        if tool == "Bash":
            return {"command": r.choice(["swift build", "swift test", "git status", "ls -la", "cargo test",
                                         "npm test", "grep -rn TODO src"]),
                    "description": "Run a command"}
        if tool == "Grep":
            return {"pattern": self.text(3, 20).strip() or "x", "path": cwd, "output_mode": "content"}
        if tool == "Glob":
            return {"pattern": "**/*.swift"}
        if tool == "TodoWrite":
            return {"todos": [{"content": self.text(10, 80), "status": r.choice(["pending", "completed"]),
                               "activeForm": "Working"} for _ in range(r.randint(1, 6))]}
        if tool == "WebFetch":
            return {"url": "https://example.invalid/doc", "prompt": self.text(20, 200)}
        return {"description": "Explore", "prompt": self.text(50, 800), "subagent_type": "general-purpose"}

    def tool_result(self, tool, inpt):
        r = self.rng
        if tool == "Read":
            return self.text(500, int(min(60_000, r.lognormvariate(8.6, 0.9))) + 600)
        if tool in ("Edit", "MultiEdit", "Write"):
            return "The file %s has been updated." % inpt.get("file_path", "?")
        if tool == "Bash":
            return self.text(20, int(min(20_000, r.lognormvariate(6.5, 1.3))) + 30)
        if tool in ("Grep", "Glob"):
            return self.text(50, 5_000)
        if tool == "TodoWrite":
            return "Todos have been modified successfully."
        return self.text(100, 6_000)

    # --- serialisation, malformed lines --------------------------------------
    def serialise(self, items):
        """items: list of (obj, entry).  Returns a list of line records
        dict(s=text without newline, e=entry or None, ok=not malformed,
        sep=holds U+2028/U+2029/U+0085, ts=timestamp text or None)."""
        r = self.rng
        a = self.a
        recs = []
        for obj, e in items:
            s = dumps(obj)
            ts = obj.get("timestamp")
            ok = True
            if a.malformed_rate > 0 and r.random() < a.malformed_rate:
                is_usage = e is not None
                kinds = ["truncate", "garbage", "not_object", "str_tokens"] if is_usage else \
                    ["truncate", "garbage", "not_object", "bad_timestamp", "no_timestamp", "bad_version"]
                k = r.choice(kinds)
                self.malformed_kinds[k] = self.malformed_kinds.get(k, 0) + 1
                self.stats["malformed_lines"] += 1
                if k == "truncate":
                    s = s[: r.randint(1, max(1, len(s) - 2))]
                elif k == "garbage":
                    s = "\x1b[31merror\x1b[0m " + self.text(5, 80).replace("\n", " ")
                    for sep in SEPARATORS:
                        s = s.replace(sep, " ")
                elif k == "not_object":
                    s = r.choice(['[1,2,3]', '"just a string"', 'null', '42', '[{"type":"assistant"}]'])
                else:
                    o2 = json.loads(s)
                    if k == "str_tokens":
                        u = o2["message"]["usage"]
                        u["input_tokens"] = str(u["input_tokens"])
                        u["output_tokens"] = str(u["output_tokens"])
                    elif k == "bad_timestamp":
                        o2["timestamp"] = o2.get("timestamp", "2026-01-01T00:00:00.000Z").replace("T", " ")[:19]
                    elif k == "no_timestamp":
                        o2.pop("timestamp", None)
                    elif k == "bad_version":
                        o2["version"] = "unknown"
                    s = dumps(o2)
                ok = False
            sep = any(x in s for x in SEPARATORS)
            if sep:
                self.stats["lines_with_unicode_separator"] += 1
            recs.append(dict(s=s, e=e, ok=ok, sep=sep, ts=ts if ok else None))
            if a.empty_line_rate > 0 and r.random() < a.empty_line_rate:
                recs.append(dict(s="", e=None, ok=True, sep=False, ts=None))
                self.stats["empty_lines"] += 1
        return recs

    def write_file(self, path_rel, recs, last_ts, truncate_end=False):
        """Write the records as one .jsonl file; returns its size in bytes.
        With truncate_end the last line is cut and has no newline (its entry,
        if any, is then not counted)."""
        full = os.path.join(self.a.root, ".claude", "projects", path_rel)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        texts = [x["s"] for x in recs]
        if truncate_end and recs:
            last = recs[-1]
            cut = self.rng.randint(1, max(1, len(last["s"]) - 2))
            texts[-1] = last["s"][:cut]
            recs[-1] = dict(last, s=texts[-1], ok=False, ts=None)
            body = "\n".join(texts)
            self.stats["truncated_file_ends"] += 1
        else:
            body = "\n".join(texts) + ("\n" if texts else "")
        data = body.encode("utf-8")
        with open(full, "wb") as fh:
            fh.write(data)
        os.utime(full, (last_ts / 1000.0, last_ts / 1000.0))
        self.stats["files"] += 1
        self.stats["lines"] += len(texts)
        self.stats["bytes"] += len(data)
        tss = [x["ts"] for x in recs if x["ts"] and not x["sep"]]
        tss_nl = [x["ts"] for x in recs if x["ts"]]
        self.file_entries.append(dict(path=path_rel, earliest=min(tss) if tss else "~",
                                      earliest_nl=min(tss_nl) if tss_nl else "~",
                                      ents=[(x["e"], x["ok"] and not x["sep"], x["ok"])
                                            for x in recs if x["e"] is not None]))
        return len(data)

    # --- the whole corpus ------------------------------------------------------
    def run(self):
        a = self.a
        r = self.rng
        target = int(a.mb * 1024 * 1024)
        end_day = dt.datetime.strptime(a.end, "%Y-%m-%d").replace(tzinfo=dt.timezone.utc)
        win_end = int((end_day + dt.timedelta(days=1)).timestamp() * 1000) - 1
        win_start = int((end_day - dt.timedelta(days=29)).timestamp() * 1000)
        self.win_end = win_end
        n_proj = r.randint(6, 14)
        user = r.choice(["alex", "sam", "kim"])
        projects = []
        for i in range(n_proj):
            name = r.choice(["app", "menubar", "parser", "site", "infra", "notes", "api", "cli", "kit", "lab"]) + \
                ("-%d" % i if i else "")
            cwd = "/Users/%s/%s/%s" % (user, r.choice(["code", "src", "work", "Developer"]), name)
            # Claude Code's folder name for a working folder: every character other
            # than a letter, a digit or '-' becomes '-'
            slug = "".join(c if (c.isascii() and c.isalnum()) or c == "-" else "-" for c in cwd)
            projects.append((slug, cwd, r.uniform(0.2, 3.0)))
        pweights = [p[2] for p in projects]
        last_session = {}  # project index -> (sid, records, last_ts, (model, ctx_limit, fast_capable))
        written = 0
        while written < target:
            pi = self.wchoice(list(range(n_proj)), pweights)
            slug, cwd, _w = projects[pi]
            sid = self.uuid()
            start = r.randint(win_start, win_end - 3_600_000)
            day_frac = (start - win_start) / float(win_end - win_start)
            version = VERSIONS[min(len(VERSIONS) - 1, int(day_frac * len(VERSIONS)))]
            model, _w2, ctx_limit, fast_capable = self.wchoice(MAIN_MODELS, [m[1] for m in MAIN_MODELS])
            if model == "claude-sonnet-4-5-20250929" and r.random() < 0.3:
                ctx_limit = 1_000_000  # a "sonnet[1m]" session
            resume = pi in last_session and r.random() < a.resume_rate and \
                last_session[pi][2] < win_end - 4 * 3_600_000
            replay = []
            if resume:
                psid, precs, plast, pinfo = last_session[pi]
                # Replay the parent's well-formed lines verbatim, under the new session id:
                # same message ids, request ids, uuids and timestamps.
                replay = [dict(x, s=x["s"].replace(psid, sid)) for x in precs if x["ok"] and x["s"]]
                start = min(plast + r.randint(60_000, 2 * 86_400_000), win_end - 3 * 3_600_000)
                model, ctx_limit, fast_capable = pinfo
                self.stats["replayed_lines"] += len(replay)
            self.allow_marathon = target - written > 16 * 1024 * 1024
            items, last_t = self.session(slug, sid, cwd, start, version, model, ctx_limit, fast_capable)
            recs = self.serialise(items)
            if resume:
                summ = dumps({"type": "summary", "summary": self.text(20, 80).replace("\n", " "),
                              "leafUuid": self.uuid()})
                recs = [dict(s=summ, e=None, ok=True, sep=False, ts=None)] + replay + recs
                self.stats["meta_lines_without_timestamp"] += 1
                self.stats["resumed_files"] += 1
            truncate_end = r.random() < a.truncated_end_rate
            written += self.write_file("%s/%s.jsonl" % (slug, sid), recs, last_t, truncate_end=truncate_end)
            self.stats["session_files"] += 1
            last_session[pi] = (sid, recs, last_t, (model, ctx_limit, fast_capable))
            # sub-agent logs of this session
            if r.random() < a.subagent_rate and written < target:
                for _k in range(r.randint(1, 3)):
                    aid = "%08x" % r.getrandbits(32)
                    smodel = self.wchoice([m[0] for m in SUBAGENT_MODELS], [m[1] for m in SUBAGENT_MODELS])
                    sstart = r.randint(start, max(start + 1, last_t))
                    sitems, slast = self.session(slug, sid, cwd, sstart, version, smodel, 200_000, False,
                                                 sidechain=True, agent_id=aid)
                    srecs = self.serialise(sitems)
                    written += self.write_file("%s/%s/subagents/agent-%s.jsonl" % (slug, sid, aid), srecs, slast)
                    self.stats["subagent_files"] += 1
        if a.edge_files:
            slug = projects[0][0]
            self.write_file("%s/%s.jsonl" % (slug, self.uuid()), [], win_start)
            bad = os.path.join(a.root, ".claude", "projects", slug, "%s.jsonl" % self.uuid())
            with open(bad, "wb") as fh:
                fh.write(b'{"type":"user","message":{"role":"user","content":"caf\xe9 \xff\xfe"},'
                         b'"timestamp":"' + iso(win_start + 1000).encode() + b'"}\n')
                fh.write(b"\xc3\x28 not utf-8 \xa0\xa1\n")
            os.utime(bad, (win_start / 1000.0, win_start / 1000.0))
            self.stats["files"] += 1
            self.stats["lines"] += 2
            self.stats["bytes"] += os.path.getsize(bad)
        return self.manifest(win_start, win_end)

    # --- reference totals (the app's cost-summary rules) ------------------------
    def reference(self, separators_split):
        key = "earliest" if separators_split else "earliest_nl"
        files = sorted(self.file_entries, key=lambda f: (f[key], f["path"]))
        winners = {}
        unhashed = []
        for f in files:
            infile = {}
            order = []
            for e, ok_sep, ok_nl in f["ents"]:
                if not (ok_sep if separators_split else ok_nl):
                    continue
                h = e["hash"]
                if h is None:
                    order.append(e)
                elif h in infile:
                    if order[infile[h]]["out"] < e["out"]:
                        order[infile[h]] = e
                else:
                    infile[h] = len(order)
                    order.append(e)
            for e in order:
                h = e["hash"]
                if h is None:
                    unhashed.append(e)
                elif h not in winners or winners[h]["out"] < e["out"]:
                    winners[h] = e
        days = {}
        per_model = {}
        over_200k = [0]
        for e in list(winners.values()) + unhashed:
            if e["model"] == "<synthetic>":
                continue
            c = entry_cost(e)
            p = PRICES.get(e["model"], {})
            if any(p.get(k + "200") and e[f] > 200_000 for k, f in
                   (("inp", "inp"), ("out", "out"), ("cw", "cw"), ("cr", "cr"))):
                over_200k[0] += 1
            d = days.setdefault(utc_day(e["ts"]), dict(cost=0.0, input=0, output=0, cw=0, cr=0, entries=0))
            d["cost"] += c
            d["input"] += e["inp"]
            d["output"] += e["out"]
            d["cw"] += e["cw"]
            d["cr"] += e["cr"]
            d["entries"] += 1
            m = per_model.setdefault(e["model"], dict(cost=0.0, entries=0))
            m["cost"] += c
            m["entries"] += 1
        tot = dict(cost=0.0, input=0, output=0, cw=0, cr=0, entries=0)
        for d in days.values():
            for k in tot:
                tot[k] += d[k]
            d["cost"] = round(d["cost"], 6)
        for m in per_model.values():
            m["cost"] = round(m["cost"], 6)
        tot["cost"] = round(tot["cost"], 6)
        return dict(total=tot, unique_hashes=len(winners), unhashed_entries=len(unhashed),
                    entries_priced_at_200k_tier=over_200k[0],
                    per_model=dict(sorted(per_model.items())), per_utc_day=dict(sorted(days.items())))

    def manifest(self, win_start, win_end):
        raw_entries = sum(len(f["ents"]) for f in self.file_entries)
        m = dict(generator="gen_session_logs.py", seed=self.a.seed, mb=self.a.mb, end=self.a.end,
                 window_utc=[iso(win_start), iso(win_end)],
                 options=dict(resume_rate=self.a.resume_rate, subagent_rate=self.a.subagent_rate,
                              malformed_rate=self.a.malformed_rate, partial_usage_share=self.a.partial_usage_share,
                              u2028_rate=self.a.u2028_rate, truncated_end_rate=self.a.truncated_end_rate,
                              empty_line_rate=self.a.empty_line_rate, edge_files=self.a.edge_files),
                 stats=self.stats, malformed_kinds=self.malformed_kinds,
                 usage_lines_emitted=raw_entries,
                 prices_per_token=PRICES,
                 reference=self.reference(True),
                 reference_newline_split=self.reference(False))
        return m


def tier(n, p, q):
    if q is not None and q > 0 and n > 200_000:
        return 200_000 * p + (n - 200_000) * q
    return n * p


def entry_cost(e):
    p = PRICES.get(e["model"])
    if p is None:
        return 0.0
    c = tier(e["inp"], p["inp"], p.get("inp200"))
    c += tier(e["out"], p["out"], p.get("out200"))
    c += tier(e["cr"], p["cr"], p.get("cr200"))
    cw1h_price = p.get("cw1h")
    if cw1h_price is None or e["cw1h"] < 1:
        c += tier(e["cw"], p["cw"], p.get("cw200"))
    else:
        h = min(e["cw"], e["cw1h"])
        c += tier(e["cw"] - h, p["cw"], p.get("cw200")) + tier(h, cw1h_price, p.get("cw200"))
    if e.get("speed") == "fast" and p.get("fast"):
        c *= p["fast"]
    return c


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--root", required=True, help="folder that plays the home folder; .claude/projects goes in it")
    ap.add_argument("--mb", type=float, default=50.0, help="target total size of the .jsonl files in MiB")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--end", default=dt.datetime.now(dt.timezone.utc).strftime("%Y-%m-%d"),
                    help="last UTC day of the 30-day window (YYYY-MM-DD); default today. Fix it for byte-identical output")
    ap.add_argument("--resume-rate", type=float, default=0.15, help="share of sessions that resume the previous one")
    ap.add_argument("--subagent-rate", type=float, default=0.12, help="share of sessions with sub-agent logs")
    ap.add_argument("--malformed-rate", type=float, default=0.002, help="share of lines made malformed")
    ap.add_argument("--partial-usage-share", type=float, default=0.5,
                    help="share of multi-line messages whose non-final lines carry a smaller output_tokens")
    ap.add_argument("--u2028-rate", type=float, default=0.0003,
                    help="share of text values that get a raw U+2028/U+2029/U+0085")
    ap.add_argument("--truncated-end-rate", type=float, default=0.02, help="share of files whose last line is cut")
    ap.add_argument("--empty-line-rate", type=float, default=0.0005)
    ap.add_argument("--no-edge-files", dest="edge_files", action="store_false",
                    help="leave out the empty file and the invalid UTF-8 file")
    ap.add_argument("--force", action="store_true", help="write even if <root>/.claude/projects exists")
    args = ap.parse_args(argv)
    proj = os.path.join(args.root, ".claude", "projects")
    if os.path.exists(proj) and os.listdir(proj) and not args.force:
        sys.exit("refusing to write into non-empty %s (use --force or a new --root)" % proj)
    os.makedirs(proj, exist_ok=True)
    g = Gen(args)
    m = g.run()
    mp = os.path.join(args.root, ".claude", "corpus-manifest.json")
    with open(mp, "w", encoding="utf-8") as fh:
        json.dump(m, fh, indent=1, sort_keys=True)
        fh.write("\n")
    s = m["stats"]
    # The figure compare_costs.py prints and checks: the LF-split days' costs, summed as it sums them.
    checked = sum(d["cost"] for d in m["reference_newline_split"]["per_utc_day"].values())
    print("wrote %d files, %d lines, %.1f MiB under %s (seed=%d, end=%s); reference total $%.6f "
          "(lines split at LF only, as the app reads them and compare_costs.py checks); manifest %s"
          % (s["files"], s["lines"], s["bytes"] / 1048576.0, proj, args.seed, args.end, checked, mp))


if __name__ == "__main__":
    main()
