<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja">
<context>
    <name>VondrelWidget</name>
    <message>
        <source>%1</source>
        <translation>%1</translation>
    </message>
    <message>
        <source>%1 min</source>
        <translation>%1分</translation>
    </message>
    <message>
        <source>%1 hr %2 min</source>
        <translation>%1時間%2分</translation>
    </message>
    <message>
        <source>%1 d %2 hr</source>
        <translation>%1日%2時間</translation>
    </message>
    <message>
        <source>Vondrel</source>
        <translation>Vondrel</translation>
    </message>
    <message>
        <source>Vondrel Rings</source>
        <translation>Vondrel リング</translation>
    </message>
    <message>
        <source>Vondrel (small)</source>
        <translation>Vondrel（小）</translation>
    </message>
    <message>
        <source>Vondrel (medium)</source>
        <translation>Vondrel（中）</translation>
    </message>
    <message>
        <source>Vondrel (large)</source>
        <translation>Vondrel（大）</translation>
    </message>
    <message>
        <source>The active Claude Code account's session and weekly usage, and today's cost.</source>
        <translation>アクティブな Claude Code アカウントのセッションと週間の使用量、今日のコスト。</translation>
    </message>
    <message>
        <source>The active Claude Code account's usage and reset times, beside today's cost and activity.</source>
        <translation>アクティブな Claude Code アカウントの使用量とリセット時刻、今日のコストとアクティビティ。</translation>
    </message>
    <message>
        <source>Today's cost and activity, the use of each model family, and a card for every Claude Code account.</source>
        <translation>今日のコストとアクティビティ、モデルファミリーごとの使用量、Claude Code の各アカウントのカード。</translation>
    </message>
    <message>
        <source>Session and weekly usage shown as circular progress rings.</source>
        <translation>セッションと週間の使用量を円形の進捗リングで表示します。</translation>
    </message>
    <message>
        <source>Open Vondrel</source>
        <translation>Vondrel を開いて</translation>
    </message>
    <message>
        <source>to load data</source>
        <translation>データを読み込んでください</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>エラー</translation>
    </message>
    <message>
        <source>No accounts</source>
        <translation>アカウントがありません</translation>
    </message>
    <message>
        <source>today</source>
        <translation>今日</translation>
    </message>
    <message>
        <source>Session</source>
        <translation>セッション</translation>
    </message>
    <message>
        <source>Weekly</source>
        <translation>週間</translation>
    </message>
    <message>
        <source>Extra usage</source>
        <translation>追加使用量</translation>
    </message>
    <message>
        <source>On</source>
        <translation>オン</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>オフ</translation>
    </message>
    <message>
        <source>Cost</source>
        <translation>コスト</translation>
    </message>
    <message>
        <source>Turns</source>
        <translation>ターン</translation>
    </message>
    <message>
        <source>Active</source>
        <translation>稼働</translation>
    </message>
    <message>
        <source>Lines</source>
        <translation>行数</translation>
    </message>
    <message>
        <source>ACTIVE</source>
        <translation>使用中</translation>
    </message>
    <message>
        <source>Remove Widget</source>
        <translation>ウィジェットを削除</translation>
    </message>
    <message>
        <source>Add to Desktop</source>
        <translation>デスクトップに追加</translation>
    </message>
    <message>
        <source>Vondrel Widgets</source>
        <translation>Vondrel ウィジェット</translation>
    </message>
    <message>
        <source>The widget cannot be added: the folder %1 cannot be written (%2).</source>
        <translation>ウィジェットを追加できません：フォルダ %1 に書き込めません（%2）。</translation>
    </message>
</context>
</TS>
