<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_Hans">
<context>
    <name>VondrelWidget</name>
    <message>
        <source>%1</source>
        <translation>%1</translation>
    </message>
    <message>
        <source>%1 min</source>
        <translation>%1 分钟</translation>
    </message>
    <message>
        <source>%1 hr %2 min</source>
        <translation>%1 小时 %2 分钟</translation>
    </message>
    <message>
        <source>%1 d %2 hr</source>
        <translation>%1 天 %2 小时</translation>
    </message>
    <message>
        <source>Vondrel</source>
        <translation>Vondrel</translation>
    </message>
    <message>
        <source>Vondrel Rings</source>
        <translation>Vondrel 圆环</translation>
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
        <translation>当前 Claude Code 账户的会话与每周用量，以及今日费用。</translation>
    </message>
    <message>
        <source>The active Claude Code account's usage and reset times, beside today's cost and activity.</source>
        <translation>当前 Claude Code 账户的用量与重置时间，以及今日费用和活动。</translation>
    </message>
    <message>
        <source>Today's cost and activity, the use of each model family, and a card for every Claude Code account.</source>
        <translation>今日费用和活动、各模型系列的用量，以及每个 Claude Code 账户的卡片。</translation>
    </message>
    <message>
        <source>Session and weekly usage shown as circular progress rings.</source>
        <translation>以圆形进度环显示会话和每周用量。</translation>
    </message>
    <message>
        <source>Open Vondrel</source>
        <translation>打开 Vondrel</translation>
    </message>
    <message>
        <source>to load data</source>
        <translation>以加载数据</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>错误</translation>
    </message>
    <message>
        <source>No accounts</source>
        <translation>没有账户</translation>
    </message>
    <message>
        <source>today</source>
        <translation>今天</translation>
    </message>
    <message>
        <source>Session</source>
        <translation>会话</translation>
    </message>
    <message>
        <source>Weekly</source>
        <translation>每周</translation>
    </message>
    <message>
        <source>Extra usage</source>
        <translation>额外用量</translation>
    </message>
    <message>
        <source>On</source>
        <translation>开</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>关</translation>
    </message>
    <message>
        <source>Cost</source>
        <translation>费用</translation>
    </message>
    <message>
        <source>Turns</source>
        <translation>轮次</translation>
    </message>
    <message>
        <source>Active</source>
        <translation>活跃</translation>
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
        <translation>移除小组件</translation>
    </message>
    <message>
        <source>Add to Desktop</source>
        <translation>添加到桌面</translation>
    </message>
    <message>
        <source>Vondrel Widgets</source>
        <translation>Vondrel 小组件</translation>
    </message>
    <message>
        <source>The widget cannot be added: the folder %1 cannot be written (%2).</source>
        <translation>无法添加小组件：无法写入文件夹 %1（%2）。</translation>
    </message>
</context>
</TS>
