<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja">
<context>
    <name>Vondrel</name>
    <message>
        <source>The Claude desktop app could not be started (%1).</source>
        <translation>Claude デスクトップアプリを起動できませんでした（%1）。</translation>
    </message>
</context>
</TS>
