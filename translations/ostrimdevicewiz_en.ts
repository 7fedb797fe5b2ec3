<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="it">
<context>
    <name>CDiscoveryPage</name>
    <message>
        <source>Attenzione! Per aprire la pagina WEB è necessario che
<byte value="xd"/>il dispositivo sia nella stessa sottorete del computer in uso.
<byte value="xd"/>
<byte value="xd"/>Aprire la pagina WEB di configurazione?</source>
        <translation>Warning! To open the WEB page the device must be
<byte value="xd"/>in the same subnet as this computer.
<byte value="xd"/>
<byte value="xd"/>Open the configuration WEB page?</translation>
    </message>
</context>
<context>
    <name>ostrim::DevicePasswordDialog</name>
    <message>
        <source>Password del dispositivo</source>
        <translation>Device password</translation>
    </message>
    <message>
        <source>Ricorda la password</source>
        <translation>Remember the password</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Annulla</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Password:</translation>
    </message>
</context>
<context>
    <name>ostrim::res</name>
    <message>
        <source>Configurazione guidata Ostrim Ethernet Device </source>
        <translation>Ostrim Ethernet Device Setup Wizard </translation>
    </message>
    <message>
        <source>Questa procedura guidata individuerà i dispositivi Ostrim presenti sulla rete, permettendo di configurare le impostazioni base di rete.</source>
        <translation>This wizard finds the Ostrim devices on the network and lets you configure their basic network settings.</translation>
    </message>
    <message>
        <source>Prima di continuare, assicurarsi che:</source>
        <translation>Before you go on, make sure that:</translation>
    </message>
    <message>
        <source>Il dispositivo è collegato all&apos;alimentazione come descritto nella documentazione allegata.</source>
        <translation>The device is connected to power as described in the enclosed documentation.</translation>
    </message>
    <message>
        <source>Il dispositivo è collegato alla rete come descritto nella documentazione allegata.</source>
        <translation>The device is connected to the network as described in the enclosed documentation.</translation>
    </message>
    <message>
        <source>Premere Avanti per continuare</source>
        <translation>Press Next to continue</translation>
    </message>
    <message>
        <source>Dalla lista sottoindicata, selezionare il dispositivo che si intende configurare.  Identificare il dispositivo basandosi sul MAC Address.  Una volta individuato il dispositivo, premere Avanti</source>
        <translation>From the list below, select the device you want to configure.  Identify the device by its MAC Address.  Once you have found the device, press Next</translation>
    </message>
    <message>
        <source>Dispositivi trovati:</source>
        <translation>Devices found:</translation>
    </message>
    <message>
        <source>&amp;Aggiorna</source>
        <translation>&amp;Refresh</translation>
    </message>
    <message>
        <source>Apri interfaccia WEB</source>
        <translation>Open WEB interface</translation>
    </message>
    <message>
        <source>Le impostazioni della rete possono essere assegnate automaticamente se disponete del servizio DHCP.  In caso contrario, contattare l&apos;amministratore di rete per ottenere le impostazioni adeguate.</source>
        <translation>The network settings can be assigned automatically if your network has a DHCP service.  Otherwise, ask your network administrator for the right settings.</translation>
    </message>
    <message>
        <source>Ottenere l&apos;indirizzo IP automaticamente usando il DHCP</source>
        <translation>Obtain an IP address automatically using DHCP</translation>
    </message>
    <message>
        <source>Utilizzare i seguenti settaggi IP</source>
        <translation>Use the following IP settings</translation>
    </message>
    <message>
        <source>Indirizzo IP:</source>
        <translation>IP Address:</translation>
    </message>
    <message>
        <source>Subnet Mask:</source>
        <translation>Subnet Mask:</translation>
    </message>
    <message>
        <source>Gateway Predefinito:</source>
        <translation>Default Gateway:</translation>
    </message>
    <message>
        <source>Rapporto di configurazione</source>
        <translation>Configuration report</translation>
    </message>
    <message>
        <source>Premere Avanti per inviare la configurazione</source>
        <translation>Press Next to send the configuration</translation>
    </message>
    <message>
        <source>Il salvataggio della configurazione può richiedere alcuni istanti.  Durante questa operazione il vostro dispositivo verrà riavviato per applicare le nuove impostazioni.  Non annullare questa operazione.</source>
        <translation>Saving the configuration can take a few moments.  During this operation your device will be restarted to apply the new settings.  Do not cancel this operation.</translation>
    </message>
    <message>
        <source>StatusText</source>
        <translation>StatusText</translation>
    </message>
    <message>
        <source>Il vostro dispositivo è stato configurato con successo.  Premere Fine per chiudere la procedura guidata.</source>
        <translation>Your device has been configured successfully.  Press Finish to close the wizard.</translation>
    </message>
    <message>
        <source>Benvenuti alla configurazione guidata per dispositivi LAN Ostrim</source>
        <translation>Welcome to the setup wizard for Ostrim LAN devices</translation>
    </message>
    <message>
        <source>Questa procedura vi guiderà nell&apos;installazione del dispositivo.</source>
        <translation>This wizard guides you through setting up the device.</translation>
    </message>
    <message>
        <source>Selezionare il dispositivo</source>
        <translation>Select the device</translation>
    </message>
    <message>
        <source>Collegare il dispositivo alla rete.</source>
        <translation>Connect the device to the network.</translation>
    </message>
    <message>
        <source>Ricerca...</source>
        <translation>Searching...</translation>
    </message>
    <message>
        <source>Indirizzo IP</source>
        <translation>IP Address</translation>
    </message>
    <message>
        <source>MAC Address</source>
        <translation>MAC Address</translation>
    </message>
    <message>
        <source>Nome</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Prodotto</source>
        <translation>Product</translation>
    </message>
    <message>
        <source>Nessun dispositivo trovato.</source>
        <translation>No device found.</translation>
    </message>
    <message>
        <source>Configurare le impostazioni di rete</source>
        <translation>Configure the network settings</translation>
    </message>
    <message>
        <source>Inserire i seguenti dati per configurare il dispositivo per la vostra rete.</source>
        <translation>Enter the following data to configure the device for your network.</translation>
    </message>
    <message>
        <source>Verifica della Configurazione</source>
        <translation>Configuration Check</translation>
    </message>
    <message>
        <source>Verificare la configurazione prima di inviarla al dispositivo. I settaggi 
<byte value="xd"/>precedenti verranno cancellati per applicare la nuova configurazione.</source>
        <translation>Check the configuration before sending it to the device. The previous 
<byte value="xd"/>settings will be erased to apply the new configuration.</translation>
    </message>
    <message>
        <source>%s con il MAC address %s sarà configurato con le seguenti impostazioni:<byte value="xd"/>
<byte value="xd"/>
 Parametri di Rete:<byte value="xd"/>
    Indirizzo IP: %s<byte value="xd"/>
    Subnet Mask: %s<byte value="xd"/>
    Gateway Predefinito: %s <byte value="xd"/>
</source>
        <translation>%s with MAC address %s will be configured with the following settings:<byte value="xd"/>
<byte value="xd"/>
 Network Settings:<byte value="xd"/>
    IP Address: %s<byte value="xd"/>
    Subnet Mask: %s<byte value="xd"/>
    Default Gateway: %s <byte value="xd"/>
</translation>
    </message>
    <message>
        <source>Indirizzo ottenuto via DHCP</source>
        <translation>Address obtained by DHCP</translation>
    </message>
    <message>
        <source>Salvataggio della configurazione</source>
        <translation>Saving the configuration</translation>
    </message>
    <message>
        <source>Le nuove impostazioni sono state salvate nel vostro dispositivo.</source>
        <translation>The new settings have been saved in your device.</translation>
    </message>
    <message>
        <source>Errore, riconfigurare il dispositivo!</source>
        <translation>Error, configure the device again!</translation>
    </message>
    <message>
        <source>Errore durante l&apos;invio della configurazione al dispositivo.<byte value="xd"/>
Errore Numero: %d<byte value="xd"/>
 Messaggio: %s<byte value="xd"/>
</source>
        <translation>Error while sending the configuration to the device.<byte value="xd"/>
Error Number: %d<byte value="xd"/>
 Message: %s<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>Problema durante il salvataggio delle impostazioni nel dispositivo.</source>
        <translation>A problem occurred while saving the settings in the device.</translation>
    </message>
    <message>
        <source>Salvataggio delle impostazioni di rete nel dispositivo...</source>
        <translation>Saving the network settings in the device...</translation>
    </message>
    <message>
        <source>Configurazione del dispositivo completata</source>
        <translation>Device configuration complete</translation>
    </message>
    <message>
        <source>Configurazione guidata completata con successo.</source>
        <translation>The setup wizard has completed successfully.</translation>
    </message>
    <message>
        <source>Riavvio del dispositivo...</source>
        <translation>Restarting the device...</translation>
    </message>
    <message>
        <source>Nessuna scheda di rete disponibile per la ricerca.</source>
        <translation>No network card available for the search.</translation>
    </message>
</context>
<context>
    <name>ui::IpAddressEdit</name>
    <message>
        <source>%1 non è un valore valido. Inserire un numero compreso tra 0 e 255.</source>
        <translation>%1 is not a valid value. Enter a number from 0 to 255.</translation>
    </message>
</context>
<context>
    <name>ui::MessageBoxes</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Sì</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>No</source>
        <translation>No</translation>
    </message>
    <message>
        <source>Attenzione</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>Errore</source>
        <translation>Error</translation>
    </message>
</context>
<context>
    <name>ui::WizardSheet</name>
    <message>
        <source>&lt; &amp;Indietro</source>
        <translation>&lt; &amp;Back</translation>
    </message>
    <message>
        <source>&amp;Avanti &gt;</source>
        <translation>&amp;Next &gt;</translation>
    </message>
    <message>
        <source>&amp;Fine</source>
        <translation>&amp;Finish</translation>
    </message>
    <message>
        <source>Annulla</source>
        <translation>Cancel</translation>
    </message>
</context>
</TS>
