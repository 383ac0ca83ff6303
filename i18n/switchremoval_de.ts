<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>Vondrel</name>
    <message>
        <source>%1 was removed during the switch. The Claude CLI uses %2 again.</source>
        <translation>%1 wurde während des Wechsels entfernt. Die Claude CLI verwendet wieder %2.</translation>
    </message>
    <message>
        <source>%1 was removed during the switch. The %2 login now in use belongs to no stored account.</source>
        <translation>%1 wurde während des Wechsels entfernt. Die jetzt verwendete Anmeldung von %2 gehört zu keinem gespeicherten Konto.</translation>
    </message>
</context>
</TS>
