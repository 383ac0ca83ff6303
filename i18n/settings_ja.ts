<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja">
<context>
    <name>Vondrel</name>
    <message>
        <source>General</source>
        <translation>一般</translation>
    </message>
    <message>
        <source>Profiles</source>
        <translation>プロファイル</translation>
    </message>
    <message>
        <source>System Tray</source>
        <translation>システムトレイ</translation>
    </message>
    <message>
        <source>Claude CLI</source>
        <translation>Claude CLI</translation>
    </message>
    <message>
        <source>Claude Desktop</source>
        <translation>Claude Desktop</translation>
    </message>
    <message>
        <source>Codex</source>
        <translation>Codex</translation>
    </message>
    <message>
        <source>Antigravity</source>
        <translation>Antigravity</translation>
    </message>
    <message>
        <source>About</source>
        <translation>情報</translation>
    </message>
    <message>
        <source>Vondrel Settings</source>
        <translation>Vondrel の設定</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>更新</translation>
    </message>
    <message>
        <source>Auto-refresh interval</source>
        <translation>自動更新の間隔</translation>
    </message>
    <message>
        <source>15 seconds</source>
        <translation>15秒</translation>
    </message>
    <message>
        <source>30 seconds</source>
        <translation>30秒</translation>
    </message>
    <message>
        <source>1 minute</source>
        <translation>1分</translation>
    </message>
    <message>
        <source>5 minutes</source>
        <translation>5分</translation>
    </message>
    <message>
        <source>10 minutes</source>
        <translation>10分</translation>
    </message>
    <message>
        <source>Auto-switch</source>
        <translation>自動切り替え</translation>
    </message>
    <message>
        <source>Switch account before hitting the limit</source>
        <translation>上限に達する前にアカウントを切り替える</translation>
    </message>
    <message>
        <source>Switch at</source>
        <translation>切り替えるしきい値</translation>
    </message>
    <message>
        <source>%1%</source>
        <translation>%1%</translation>
    </message>
    <message>
        <source>When the active account's 5-hour or weekly usage reaches this level, Vondrel switches to the account with the most quota left. Checked on every refresh; a 5-minute cooldown prevents rapid flip-flopping.</source>
        <translation>アクティブなアカウントの5時間または週間の使用量がこの値に達すると、Vondrel は残りの枠が最も多いアカウントに切り替えます。更新のたびに確認され、5分間のクールダウンで頻繁な切り替えを防ぎます。</translation>
    </message>
    <message>
        <source>Accounts used by auto-switch</source>
        <translation>自動切り替えで使うアカウント</translation>
    </message>
    <message>
        <source>Excluded accounts are never switched to automatically, and auto-switch stays off while one of them is active.</source>
        <translation>除外したアカウントには自動で切り替わらず、そのいずれかがアクティブな間は自動切り替えが停止します。</translation>
    </message>
    <message>
        <source>Account display</source>
        <translation>アカウントの表示</translation>
    </message>
    <message>
        <source>Show full email address</source>
        <translation>メールアドレスをすべて表示</translation>
    </message>
    <message>
        <source>Appearance</source>
        <translation>外観</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>言語</translation>
    </message>
    <message>
        <source>Automatic</source>
        <translation>自動</translation>
    </message>
    <message>
        <source>English</source>
        <translation>English</translation>
    </message>
    <message>
        <source>中文（简体）</source>
        <translation>中文（简体）</translation>
    </message>
    <message>
        <source>日本語</source>
        <translation>日本語</translation>
    </message>
    <message>
        <source>Deutsch</source>
        <translation>Deutsch</translation>
    </message>
    <message>
        <source>Français</source>
        <translation>Français</translation>
    </message>
    <message>
        <source>System</source>
        <translation>システム</translation>
    </message>
    <message>
        <source>Launch at login</source>
        <translation>ログイン時に起動</translation>
    </message>
    <message>
        <source>Show the Vondrel logo in the tray icon</source>
        <translation>システムトレイのアイコンに Vondrel のロゴを表示</translation>
    </message>
    <message>
        <source>Limit bars</source>
        <translation>上限バー</translation>
    </message>
    <message>
        <source>Customize limit bar colors</source>
        <translation>上限バーの色をカスタマイズ</translation>
    </message>
    <message>
        <source>Session bar color</source>
        <translation>セッションバーの色</translation>
    </message>
    <message>
        <source>Weekly bar color</source>
        <translation>週間バーの色</translation>
    </message>
    <message>
        <source>Low remaining color</source>
        <translation>残りわずかの色</translation>
    </message>
    <message>
        <source>Low remaining threshold</source>
        <translation>残りわずかのしきい値</translation>
    </message>
    <message>
        <source>Warns when this much quota or less is left. At 30%, bars turn at 70% used.</source>
        <translation>残りの枠がこの値以下になると警告します。30% の場合、使用率 70% でバーの色が変わります。</translation>
    </message>
    <message>
        <source>Colors</source>
        <translation>カラー</translation>
    </message>
    <message>
        <source>Tray modules</source>
        <translation>システムトレイのモジュール</translation>
    </message>
    <message>
        <source>Drag to reorder, toggle to enable. Disabled modules sit at the bottom.</source>
        <translation>ドラッグで並べ替え、チェックで有効化。無効なモジュールは下に並びます。</translation>
    </message>
    <message>
        <source>The vertical line marks time elapsed in the window; fill past it means you're using faster than the clock.</source>
        <translation>縦線はウィンドウ内の経過時間を示します。塗りがそれを超えていれば、時間より速いペースで使っています。</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>プレビュー</translation>
    </message>
    <message>
        <source>Accounts, limits and costs of your AI coding tools</source>
        <translation>AI コーディングツールのアカウント、上限、コスト</translation>
    </message>
    <message>
        <source>Version %1</source>
        <translation>バージョン %1</translation>
    </message>
    <message>
        <source>Easily switch between Claude Code accounts and monitor usage.</source>
        <translation>Claude Code のアカウントを簡単に切り替え、使用状況を確認できます。</translation>
    </message>
    <message>
        <source>Built with %1, %2 and %3</source>
        <translation>%1、%2、%3 で構築</translation>
    </message>
    <message>
        <source>Model prices from the %1 price table</source>
        <translation>モデル料金は %1 の価格表より</translation>
    </message>
    <message>
        <source>Icons from Tabler Icons (MIT)</source>
        <translation>アイコン: Tabler Icons (MIT)</translation>
    </message>
    <message>
        <source>Not affiliated with the makers of the tools it manages.</source>
        <translation>管理対象ツールの開発元とは関係ありません。</translation>
    </message>
    <message>
        <source>Profile %1</source>
        <translation>プロファイル %1</translation>
    </message>
    <message>
        <source>Personal</source>
        <translation>個人</translation>
    </message>
    <message>
        <source>Work</source>
        <translation>仕事</translation>
    </message>
    <message>
        <source>No profiles yet</source>
        <translation>プロファイルはまだありません</translation>
    </message>
    <message>
        <source>A profile groups Claude Code and Codex accounts, for example Personal and Work. Activating a profile makes one account per provider live and limits the popover and auto-switch to that profile&apos;s accounts.</source>
        <translation>プロファイルは Claude Code と Codex のアカウントをまとめます（例：個人と仕事）。プロファイルを有効にすると、プロバイダごとに 1 つのアカウントが使用中になり、ポップオーバーと自動切り替えはそのプロファイルのアカウントに限定されます。</translation>
    </message>
    <message>
        <source>Create Personal and Work</source>
        <translation>個人と仕事を作成</translation>
    </message>
    <message>
        <source>New profile</source>
        <translation>新規プロファイル</translation>
    </message>
    <message>
        <source>Delete profile</source>
        <translation>プロファイルを削除</translation>
    </message>
    <message>
        <source>Select a profile</source>
        <translation>プロファイルを選択してください</translation>
    </message>
    <message>
        <source>Delete profile?</source>
        <translation>プロファイルを削除しますか？</translation>
    </message>
    <message>
        <source>The accounts themselves are kept; only the grouping is removed.</source>
        <translation>アカウント自体は残ります。グループ分けだけが削除されます。</translation>
    </message>
    <message>
        <source>Delete %1</source>
        <translation>%1 を削除</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>名前</translation>
    </message>
    <message>
        <source>Symbol</source>
        <translation>シンボル</translation>
    </message>
    <message>
        <source>Color</source>
        <translation>カラー</translation>
    </message>
    <message>
        <source>Default</source>
        <translation>デフォルト</translation>
    </message>
    <message>
        <source>Activating makes one account per provider live: the current one if it is a member, otherwise the last one used in this profile, otherwise the first member below.</source>
        <translation>有効にすると、プロバイダごとに 1 つのアカウントが使用中になります。現在のアカウントがメンバーならそれを、そうでなければこのプロファイルで最後に使ったものを、それもなければ下の最初のメンバーを使います。</translation>
    </message>
    <message>
        <source>Claude Code</source>
        <translation>Claude Code</translation>
    </message>
    <message>
        <source>No accounts yet</source>
        <translation>アカウントはまだありません</translation>
    </message>
    <message>
        <source>· %1</source>
        <translation>· %1</translation>
    </message>
    <message>
        <source>Active</source>
        <translation>使用中</translation>
    </message>
    <message>
        <source>Not active</source>
        <translation>未使用</translation>
    </message>
    <message>
        <source>Show all accounts</source>
        <translation>すべてのアカウントを表示</translation>
    </message>
    <message>
        <source>Activate</source>
        <translation>有効にする</translation>
    </message>
</context>
</TS>
