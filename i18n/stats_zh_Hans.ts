<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_Hans">
<context>
    <name>Vondrel</name>
    <message>
        <source>%1 - %2 (Weekdays) &amp; Weekends</source>
        <translation>%1 - %2（工作日）及周末</translation>
    </message>
    <message>
        <source>30 days</source>
        <translation>30 天</translation>
    </message>
    <message>
        <source>7 days</source>
        <translation>7 天</translation>
    </message>
    <message>
        <source>Claude Code · This computer · API-equivalent</source>
        <translation>Claude Code · 这台电脑 · API 等价</translation>
    </message>
    <message>
        <source>Cost is computed from your local Claude Code session logs (jsonl files) under ~/.claude/projects/.</source>
        <translation>费用根据 ~/.claude/projects/ 下的本地 Claude Code 会话日志（jsonl 文件）计算。</translation>
    </message>
    <message>
        <source>Costs</source>
        <translation>费用</translation>
    </message>
    <message>
        <source>Double Usage Active</source>
        <translation>双倍用量进行中</translation>
    </message>
    <message>
        <source>Double limits: 2 PM - 8 AM ET &amp; Weekends</source>
        <translation>双倍额度：美东时间下午 2 点至上午 8 点及周末</translation>
    </message>
    <message>
        <source>Estimated API-equivalent cost of your Claude Code usage, for reference only.</source>
        <translation>按 API 价格估算的 Claude Code 使用费用，仅供参考。</translation>
    </message>
    <message>
        <source>Last 14 days</source>
        <translation>最近 14 天</translation>
    </message>
    <message>
        <source>No cost data yet</source>
        <translation>暂无费用数据</translation>
    </message>
    <message>
        <source>Today</source>
        <translation>今天</translation>
    </message>
    <message>
        <source>Total %1</source>
        <translation>合计 %1</translation>
    </message>
    <message>
        <source>Verified against ccusage %1 on %2 — %3-day total matched to the cent.</source>
        <translation>已于 %2 与 ccusage %1 核对 — %3 天总额精确到分一致。</translation>
    </message>
</context>
</TS>
