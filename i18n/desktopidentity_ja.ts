<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja">
<context>
    <name>Vondrel</name>
    <message>
        <source>Quit the Claude desktop app yourself, then open it with &quot;Open Claude desktop as this account&quot;: a process that may be it is running (%1), but it cannot be told apart from other programs started the same way, so it was left as it is and no second one was started.</source>
        <translation>Claude デスクトップアプリをご自身で終了してから、「このアカウントで Claude デスクトップを開く」で開いてください。Claude デスクトップアプリかもしれないプロセスが実行中です（%1）が、同じ方法で起動された他のプログラムと区別できないため、そのままにし、2 つ目は起動していません。</translation>
    </message>
    <message>
        <source>Found the desktop app at %1. A process that may be the desktop app is running (%2), but it cannot be told apart from other programs started the same way, so switching leaves it alone and starts no second one. Quit the desktop app yourself; started again by &quot;Open Claude desktop as this account&quot;, it follows the accounts.</source>
        <translation>デスクトップアプリが %1 に見つかりました。デスクトップアプリかもしれないプロセスが実行中です（%2）が、同じ方法で起動された他のプログラムと区別できないため、切り替えてもそのままにし、2 つ目は起動しません。デスクトップアプリをご自身で終了してください。「このアカウントで Claude デスクトップを開く」で起動し直すと、アカウントに追従します。</translation>
    </message>
    <message>
        <source>Quit ChatGPT (Codex) yourself, then start it again: the Codex account was switched, but a process that may be ChatGPT (Codex) is running (%1) and keeps the previous account's login, as it cannot be told apart from other programs started the same way and was left as it is.</source>
        <translation>ChatGPT (Codex) をご自身で終了してから、もう一度起動してください。Codex アカウントは切り替えましたが、ChatGPT (Codex) かもしれないプロセスが実行中で（%1）、前のアカウントのログインのままです。同じ方法で起動された他のプログラムと区別できないため、そのままにしてあります。</translation>
    </message>
</context>
</TS>
