<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr">
<context>
    <name>Vondrel</name>
    <message>
        <source>General</source>
        <translation>Général</translation>
    </message>
    <message>
        <source>Profiles</source>
        <translation>Profils</translation>
    </message>
    <message>
        <source>System Tray</source>
        <translation>Zone de notification</translation>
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
        <translation>À propos</translation>
    </message>
    <message>
        <source>Vondrel Settings</source>
        <translation>Réglages de Vondrel</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Actualisation</translation>
    </message>
    <message>
        <source>Auto-refresh interval</source>
        <translation>Intervalle d’actualisation automatique</translation>
    </message>
    <message>
        <source>15 seconds</source>
        <translation>15 secondes</translation>
    </message>
    <message>
        <source>30 seconds</source>
        <translation>30 secondes</translation>
    </message>
    <message>
        <source>1 minute</source>
        <translation>1 minute</translation>
    </message>
    <message>
        <source>5 minutes</source>
        <translation>5 minutes</translation>
    </message>
    <message>
        <source>10 minutes</source>
        <translation>10 minutes</translation>
    </message>
    <message>
        <source>Auto-switch</source>
        <translation>Changement automatique</translation>
    </message>
    <message>
        <source>Switch account before hitting the limit</source>
        <translation>Changer de compte avant d’atteindre la limite</translation>
    </message>
    <message>
        <source>Switch at</source>
        <translation>Changer à</translation>
    </message>
    <message>
        <source>%1%</source>
        <translation>%1 %</translation>
    </message>
    <message>
        <source>When the active account's 5-hour or weekly usage reaches this level, Vondrel switches to the account with the most quota left. Checked on every refresh; a 5-minute cooldown prevents rapid flip-flopping.</source>
        <translation>Lorsque l’utilisation sur 5 heures ou hebdomadaire du compte actif atteint ce niveau, Vondrel passe au compte disposant du plus grand quota restant. Vérifié à chaque actualisation ; un délai de 5 minutes évite les allers-retours rapides.</translation>
    </message>
    <message>
        <source>Accounts used by auto-switch</source>
        <translation>Comptes utilisés par le changement automatique</translation>
    </message>
    <message>
        <source>Excluded accounts are never switched to automatically, and auto-switch stays off while one of them is active.</source>
        <translation>Les comptes exclus ne sont jamais choisis automatiquement, et le changement automatique reste inactif tant que l’un d’eux est actif.</translation>
    </message>
    <message>
        <source>Account display</source>
        <translation>Affichage des comptes</translation>
    </message>
    <message>
        <source>Show full email address</source>
        <translation>Afficher l’adresse e-mail complète</translation>
    </message>
    <message>
        <source>Appearance</source>
        <translation>Apparence</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Langue</translation>
    </message>
    <message>
        <source>Automatic</source>
        <translation>Automatique</translation>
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
        <translation>Système</translation>
    </message>
    <message>
        <source>Launch at login</source>
        <translation>Lancer à l’ouverture de session</translation>
    </message>
    <message>
        <source>Show the Vondrel logo in the tray icon</source>
        <translation>Afficher le logo de Vondrel dans l’icône de la zone de notification</translation>
    </message>
    <message>
        <source>Limit bars</source>
        <translation>Barres de limite</translation>
    </message>
    <message>
        <source>Customize limit bar colors</source>
        <translation>Personnaliser les couleurs des barres de limite</translation>
    </message>
    <message>
        <source>Session bar color</source>
        <translation>Couleur de la barre de session</translation>
    </message>
    <message>
        <source>Weekly bar color</source>
        <translation>Couleur de la barre hebdomadaire</translation>
    </message>
    <message>
        <source>Low remaining color</source>
        <translation>Couleur de reste faible</translation>
    </message>
    <message>
        <source>Low remaining threshold</source>
        <translation>Seuil de reste faible</translation>
    </message>
    <message>
        <source>Warns when this much quota or less is left. At 30%, bars turn at 70% used.</source>
        <translation>Avertit lorsqu’il reste ce quota ou moins. À 30 %, les barres changent à 70 % d’utilisation.</translation>
    </message>
    <message>
        <source>Colors</source>
        <translation>Couleurs</translation>
    </message>
    <message>
        <source>Tray modules</source>
        <translation>Modules de la zone de notification</translation>
    </message>
    <message>
        <source>Drag to reorder, toggle to enable. Disabled modules sit at the bottom.</source>
        <translation>Faites glisser pour réordonner, cochez pour activer. Les modules désactivés sont placés en bas.</translation>
    </message>
    <message>
        <source>The vertical line marks time elapsed in the window; fill past it means you're using faster than the clock.</source>
        <translation>La ligne verticale marque le temps écoulé dans la fenêtre ; un remplissage au-delà signifie que vous consommez plus vite que le temps.</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>Aperçu</translation>
    </message>
    <message>
        <source>Accounts, limits and costs of your AI coding tools</source>
        <translation>Comptes, limites et coûts de vos outils de programmation IA</translation>
    </message>
    <message>
        <source>Version %1</source>
        <translation>Version %1</translation>
    </message>
    <message>
        <source>Easily switch between Claude Code accounts and monitor usage.</source>
        <translation>Passez facilement d’un compte Claude Code à l’autre et suivez l’utilisation.</translation>
    </message>
    <message>
        <source>Built with %1, %2 and %3</source>
        <translation>Conçu avec %1, %2 et %3</translation>
    </message>
    <message>
        <source>Model prices from the %1 price table</source>
        <translation>Prix des modèles issus de la table de prix %1</translation>
    </message>
    <message>
        <source>Icons from Tabler Icons (MIT)</source>
        <translation>Icônes de Tabler Icons (MIT)</translation>
    </message>
    <message>
        <source>Not affiliated with the makers of the tools it manages.</source>
        <translation>Sans lien avec les éditeurs des outils gérés.</translation>
    </message>
    <message>
        <source>Profile %1</source>
        <translation>Profil %1</translation>
    </message>
    <message>
        <source>Personal</source>
        <translation>Personnel</translation>
    </message>
    <message>
        <source>Work</source>
        <translation>Travail</translation>
    </message>
    <message>
        <source>No profiles yet</source>
        <translation>Aucun profil pour l’instant</translation>
    </message>
    <message>
        <source>A profile groups Claude Code and Codex accounts, for example Personal and Work. Activating a profile makes one account per provider live and limits the popover and auto-switch to that profile&apos;s accounts.</source>
        <translation>Un profil regroupe des comptes Claude Code et Codex, par exemple Personnel et Travail. Activer un profil rend actif un compte par fournisseur et limite le popover et le changement automatique aux comptes de ce profil.</translation>
    </message>
    <message>
        <source>Create Personal and Work</source>
        <translation>Créer Personnel et Travail</translation>
    </message>
    <message>
        <source>New profile</source>
        <translation>Nouveau profil</translation>
    </message>
    <message>
        <source>Delete profile</source>
        <translation>Supprimer le profil</translation>
    </message>
    <message>
        <source>Select a profile</source>
        <translation>Sélectionnez un profil</translation>
    </message>
    <message>
        <source>Delete profile?</source>
        <translation>Supprimer le profil ?</translation>
    </message>
    <message>
        <source>The accounts themselves are kept; only the grouping is removed.</source>
        <translation>Les comptes eux-mêmes sont conservés ; seul le regroupement est supprimé.</translation>
    </message>
    <message>
        <source>Delete %1</source>
        <translation>Supprimer %1</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Nom</translation>
    </message>
    <message>
        <source>Symbol</source>
        <translation>Symbole</translation>
    </message>
    <message>
        <source>Color</source>
        <translation>Couleur</translation>
    </message>
    <message>
        <source>Default</source>
        <translation>Par défaut</translation>
    </message>
    <message>
        <source>Activating makes one account per provider live: the current one if it is a member, otherwise the last one used in this profile, otherwise the first member below.</source>
        <translation>L’activation rend actif un compte par fournisseur : le compte actuel s’il est membre, sinon le dernier utilisé dans ce profil, sinon le premier membre ci-dessous.</translation>
    </message>
    <message>
        <source>Claude Code</source>
        <translation>Claude Code</translation>
    </message>
    <message>
        <source>No accounts yet</source>
        <translation>Aucun compte pour l’instant</translation>
    </message>
    <message>
        <source>· %1</source>
        <translation>· %1</translation>
    </message>
    <message>
        <source>Active</source>
        <translation>Actif</translation>
    </message>
    <message>
        <source>Not active</source>
        <translation>Inactif</translation>
    </message>
    <message>
        <source>Show all accounts</source>
        <translation>Afficher tous les comptes</translation>
    </message>
    <message>
        <source>Activate</source>
        <translation>Activer</translation>
    </message>
</context>
</TS>
