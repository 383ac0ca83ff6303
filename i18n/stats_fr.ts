<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr">
<context>
    <name>Vondrel</name>
    <message>
        <source>%1 - %2 (Weekdays) &amp; Weekends</source>
        <translation>%1 - %2 (en semaine) et le week-end</translation>
    </message>
    <message>
        <source>30 days</source>
        <translation>30 jours</translation>
    </message>
    <message>
        <source>7 days</source>
        <translation>7 jours</translation>
    </message>
    <message>
        <source>Claude Code · This computer · API-equivalent</source>
        <translation>Claude Code · Cet ordinateur · équivalent API</translation>
    </message>
    <message>
        <source>Cost is computed from your local Claude Code session logs (jsonl files) under ~/.claude/projects/.</source>
        <translation>Le coût est calculé à partir de vos journaux de session Claude Code locaux (fichiers jsonl) dans ~/.claude/projects/.</translation>
    </message>
    <message>
        <source>Costs</source>
        <translation>Coûts</translation>
    </message>
    <message>
        <source>Double Usage Active</source>
        <translation>Double utilisation active</translation>
    </message>
    <message>
        <source>Double limits: 2 PM - 8 AM ET &amp; Weekends</source>
        <translation>Limites doublées : 14 h - 8 h ET et le week-end</translation>
    </message>
    <message>
        <source>Estimated API-equivalent cost of your Claude Code usage, for reference only.</source>
        <translation>Coût estimé en équivalent API de votre utilisation de Claude Code, à titre indicatif uniquement.</translation>
    </message>
    <message>
        <source>Last 14 days</source>
        <translation>14 derniers jours</translation>
    </message>
    <message>
        <source>No cost data yet</source>
        <translation>Pas encore de données de coût</translation>
    </message>
    <message>
        <source>Today</source>
        <translation>Aujourd’hui</translation>
    </message>
    <message>
        <source>Total %1</source>
        <translation>Total %1</translation>
    </message>
    <message>
        <source>Verified against ccusage %1 on %2 — %3-day total matched to the cent.</source>
        <translation>Vérifié avec ccusage %1 le %2 — le total sur %3 jours correspond au centime près.</translation>
    </message>
</context>
</TS>
