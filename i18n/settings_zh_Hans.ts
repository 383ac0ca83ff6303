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
        <source>System Tray</source>
        <translation>系统托盘</translation>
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
        <source>Show the Vondrel logo in the tray icon</source>
        <translation>在系统托盘图标中显示 Vondrel 标志</translation>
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
        <source>Tray modules</source>
        <translation>系统托盘模块</translation>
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
    <message>
        <source>Profile %1</source>
        <translation>配置文件 %1</translation>
    </message>
    <message>
        <source>Personal</source>
        <translation>个人</translation>
    </message>
    <message>
        <source>Work</source>
        <translation>工作</translation>
    </message>
    <message>
        <source>No profiles yet</source>
        <translation>还没有配置文件</translation>
    </message>
    <message>
        <source>A profile groups Claude Code and Codex accounts, for example Personal and Work. Activating a profile makes one account per provider live and limits the popover and auto-switch to that profile&apos;s accounts.</source>
        <translation>配置文件将 Claude Code 和 Codex 账户分组，例如个人和工作。激活配置文件会让每个提供方的一个账户生效，并将弹出窗口和自动切换限制在该配置文件的账户内。</translation>
    </message>
    <message>
        <source>Create Personal and Work</source>
        <translation>创建个人和工作</translation>
    </message>
    <message>
        <source>New profile</source>
        <translation>新建配置文件</translation>
    </message>
    <message>
        <source>Delete profile</source>
        <translation>删除配置文件</translation>
    </message>
    <message>
        <source>Select a profile</source>
        <translation>请选择一个配置文件</translation>
    </message>
    <message>
        <source>Delete profile?</source>
        <translation>删除配置文件？</translation>
    </message>
    <message>
        <source>The accounts themselves are kept; only the grouping is removed.</source>
        <translation>账户本身会保留，只删除分组。</translation>
    </message>
    <message>
        <source>Delete %1</source>
        <translation>删除 %1</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>名称</translation>
    </message>
    <message>
        <source>Symbol</source>
        <translation>符号</translation>
    </message>
    <message>
        <source>Color</source>
        <translation>颜色</translation>
    </message>
    <message>
        <source>Default</source>
        <translation>默认</translation>
    </message>
    <message>
        <source>Activating makes one account per provider live: the current one if it is a member, otherwise the last one used in this profile, otherwise the first member below.</source>
        <translation>激活时每个提供方有一个账户生效：当前账户若是成员则用它，否则用此配置文件中上次使用的账户，否则用下方第一个成员。</translation>
    </message>
    <message>
        <source>Claude Code</source>
        <translation>Claude Code</translation>
    </message>
    <message>
        <source>No accounts yet</source>
        <translation>还没有账户</translation>
    </message>
    <message>
        <source>· %1</source>
        <translation>· %1</translation>
    </message>
    <message>
        <source>Active</source>
        <translation>已激活</translation>
    </message>
    <message>
        <source>Not active</source>
        <translation>未激活</translation>
    </message>
    <message>
        <source>Show all accounts</source>
        <translation>显示所有账户</translation>
    </message>
    <message>
        <source>Activate</source>
        <translation>激活</translation>
    </message>
</context>
</TS>
