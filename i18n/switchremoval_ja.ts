<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja">
<context>
    <name>Vondrel</name>
    <message>
        <source>%1 was removed during the switch. The Claude CLI uses %2 again.</source>
        <translation>切り替え中に %1 が削除されました。Claude CLI は再び %2 を使用しています。</translation>
    </message>
    <message>
        <source>%1 was removed during the switch. The %2 login now in use belongs to no stored account.</source>
        <translation>切り替え中に %1 が削除されました。現在使用中の %2 のログインは、保存済みのどのアカウントにも属していません。</translation>
    </message>
</context>
</TS>
