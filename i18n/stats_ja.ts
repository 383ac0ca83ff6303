<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja">
<context>
    <name>Vondrel</name>
    <message>
        <source>%1 - %2 (Weekdays) &amp; Weekends</source>
        <translation>%1 - %2（平日）と週末</translation>
    </message>
    <message>
        <source>30 days</source>
        <translation>30日間</translation>
    </message>
    <message>
        <source>7 days</source>
        <translation>7日間</translation>
    </message>
    <message>
        <source>Claude Code · This computer · API-equivalent</source>
        <translation>Claude Code · このコンピュータ · API 換算</translation>
    </message>
    <message>
        <source>Cost is computed from your local Claude Code session logs (jsonl files) under ~/.claude/projects/.</source>
        <translation>コストは ~/.claude/projects/ 以下にあるローカルの Claude Code セッションログ（jsonl ファイル）から算出しています。</translation>
    </message>
    <message>
        <source>Costs</source>
        <translation>コスト</translation>
    </message>
    <message>
        <source>Double Usage Active</source>
        <translation>利用枠 2 倍キャンペーン中</translation>
    </message>
    <message>
        <source>Double limits: 2 PM - 8 AM ET &amp; Weekends</source>
        <translation>利用枠 2 倍：午後 2 時 - 午前 8 時（米東部時間）と週末</translation>
    </message>
    <message>
        <source>Estimated API-equivalent cost of your Claude Code usage, for reference only.</source>
        <translation>Claude Code の利用を API 料金に換算した推定コストです。参考値としてご覧ください。</translation>
    </message>
    <message>
        <source>Last 14 days</source>
        <translation>過去 14 日間</translation>
    </message>
    <message>
        <source>No cost data yet</source>
        <translation>コストデータはまだありません</translation>
    </message>
    <message>
        <source>Today</source>
        <translation>今日</translation>
    </message>
    <message>
        <source>Total %1</source>
        <translation>合計 %1</translation>
    </message>
    <message>
        <source>Verified against ccusage %1 on %2 — %3-day total matched to the cent.</source>
        <translation>ccusage %1 で %2 に検証済み — %3 日間の合計が 1 セント単位まで一致しました。</translation>
    </message>
</context>
</TS>
