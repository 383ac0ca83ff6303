<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_Hans">
<context>
    <name>Vondrel</name>
    <message>
        <source>General</source>
        <translation>通用</translation>
    </message>
    <message>
        <source>Profiles</source>
        <translation>配置文件</translation>
    </message>
    <message>
        <source>Menu Bar</source>
        <translation>菜单栏</translation>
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
        <translation>关于</translation>
    </message>
    <message>
        <source>Vondrel Settings</source>
        <translation>Vondrel 设置</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>刷新</translation>
    </message>
    <message>
        <source>Auto-refresh interval</source>
        <translation>自动刷新间隔</translation>
    </message>
    <message>
        <source>15 seconds</source>
        <translation>15 秒</translation>
    </message>
    <message>
        <source>30 seconds</source>
        <translation>30 秒</translation>
    </message>
    <message>
        <source>1 minute</source>
        <translation>1 分钟</translation>
    </message>
    <message>
        <source>5 minutes</source>
        <translation>5 分钟</translation>
    </message>
    <message>
        <source>10 minutes</source>
        <translation>10 分钟</translation>
    </message>
    <message>
        <source>Auto-switch</source>
        <translation>自动切换</translation>
    </message>
    <message>
        <source>Switch account before hitting the limit</source>
        <translation>在达到限额前切换账户</translation>
    </message>
    <message>
        <source>Switch at</source>
        <translation>切换阈值</translation>
    </message>
    <message>
        <source>%1%</source>
        <translation>%1%</translation>
    </message>
    <message>
        <source>When the active account's 5-hour or weekly usage reaches this level, Vondrel switches to the account with the most quota left. Checked on every refresh; a 5-minute cooldown prevents rapid flip-flopping.</source>
        <translation>当活动账户的 5 小时或每周用量达到此水平时，Vondrel 会切换到剩余额度最多的账户。每次刷新时检查；5 分钟的冷却时间可防止频繁来回切换。</translation>
    </message>
    <message>
        <source>Accounts used by auto-switch</source>
        <translation>自动切换使用的账户</translation>
    </message>
    <message>
        <source>Excluded accounts are never switched to automatically, and auto-switch stays off while one of them is active.</source>
        <translation>不会自动切换到被排除的账户；当其中之一处于活动状态时，自动切换保持关闭。</translation>
    </message>
    <message>
        <source>Account display</source>
        <translation>账户显示</translation>
    </message>
    <message>
        <source>Show full email address</source>
        <translation>显示完整电子邮件地址</translation>
    </message>
    <message>
        <source>Appearance</source>
        <translation>外观</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>语言</translation>
    </message>
    <message>
        <source>Automatic</source>
        <translation>自动</translation>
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
        <translation>系统</translation>
    </message>
    <message>
        <source>Launch at login</source>
        <translation>登录时启动</translation>
    </message>
    <message>
        <source>Show Vondrel icon in menu bar</source>
        <translation>在菜单栏中显示 Vondrel 图标</translation>
    </message>
    <message>
        <source>Limit bars</source>
        <translation>限额条</translation>
    </message>
    <message>
        <source>Customize limit bar colors</source>
        <translation>自定义限额条颜色</translation>
    </message>
    <message>
        <source>Session bar color</source>
        <translation>会话条颜色</translation>
    </message>
    <message>
        <source>Weekly bar color</source>
        <translation>每周条颜色</translation>
    </message>
    <message>
        <source>Low remaining color</source>
        <translation>剩余不足颜色</translation>
    </message>
    <message>
        <source>Low remaining threshold</source>
        <translation>剩余不足阈值</translation>
    </message>
    <message>
        <source>Warns when this much quota or less is left. At 30%, bars turn at 70% used.</source>
        <translation>剩余额度不高于此值时发出警告。设为 30% 时，用量达到 70% 即变色。</translation>
    </message>
    <message>
        <source>Colors</source>
        <translation>颜色</translation>
    </message>
    <message>
        <source>Menu bar modules</source>
        <translation>菜单栏模块</translation>
    </message>
    <message>
        <source>Drag to reorder, toggle to enable. Disabled modules sit at the bottom.</source>
        <translation>拖动以重新排序，勾选以启用。停用的模块位于底部。</translation>
    </message>
    <message>
        <source>The vertical line marks time elapsed in the window; fill past it means you're using faster than the clock.</source>
        <translation>竖线表示窗口内已过去的时间；填充超过竖线表示您的用量快于时间流逝。</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>预览</translation>
    </message>
    <message>
        <source>Accounts, limits and costs of your AI coding tools</source>
        <translation>AI 编程工具的账户、限额与费用</translation>
    </message>
    <message>
        <source>Version %1</source>
        <translation>版本 %1</translation>
    </message>
    <message>
        <source>Easily switch between Claude Code accounts and monitor usage.</source>
        <translation>轻松切换 Claude Code 账户并监控用量。</translation>
    </message>
    <message>
        <source>Built with %1, %2 and %3</source>
        <translation>基于 %1、%2 和 %3 构建</translation>
    </message>
    <message>
        <source>Model prices from the %1 price table</source>
        <translation>模型价格来自 %1 价格表</translation>
    </message>
    <message>
        <source>Icons from Tabler Icons (MIT)</source>
        <translation>图标来自 Tabler Icons (MIT)</translation>
    </message>
    <message>
        <source>Not affiliated with the makers of the tools it manages.</source>
        <translation>与所管理工具的开发方无关。</translation>
    </message>
</context>
</TS>
