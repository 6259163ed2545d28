<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>ConsoleGamepad</name>
    <message>
        <source>Gamepad</source>
        <translation>游戏手柄</translation>
    </message>
    <message>
        <source>No camera is connected: the gamepad has nothing to steer.</source>
        <translation>未连接摄像头：游戏手柄没有可操控的对象。</translation>
    </message>
    <message>
        <source>The camera&apos;s firmware is being upgraded: the gamepad steers it again once it is back.</source>
        <translation>摄像头正在升级固件：它恢复后游戏手柄会重新操控它。</translation>
    </message>
    <message>
        <source>The gamepad stays off. %1</source>
        <translation>游戏手柄保持关闭。%1</translation>
    </message>
    <message>
        <source>Gamepad connected: %1</source>
        <translation>游戏手柄已连接：%1</translation>
    </message>
    <message>
        <source>Gamepad gone: %1</source>
        <translation>游戏手柄已断开：%1</translation>
    </message>
    <message>
        <source>Off. When on, a gamepad (Xbox, PlayStation, Switch, 8BitDo and others) steers the camera, also while another window is in front.</source>
        <translation>关闭。开启后，游戏手柄（Xbox、PlayStation、Switch、8BitDo 等）可操控摄像头，即使其他窗口在前台也可以。</translation>
    </message>
    <message>
        <source>On. No gamepad connected yet: plug one in, by USB or Bluetooth.</source>
        <translation>开启。尚未连接游戏手柄：请通过 USB 或蓝牙连接一个。</translation>
    </message>
    <message>
        <source>Connected: %1</source>
        <translation>已连接：%1</translation>
    </message>
    <message>
        <source>, </source>
        <translation>、</translation>
    </message>
    <message>
        <source>
It steers the camera whenever one is connected, also with the preview off and while another window is in front.</source>
        <translation>
只要连接了游戏手柄，它就会操控摄像头，即使预览已关闭或其他窗口在前台。</translation>
    </message>
</context>
<context>
    <name>ConsoleVisca</name>
    <message>
        <source>VISCA over IP</source>
        <translation>VISCA over IP</translation>
    </message>
    <message>
        <source>Give a UDP or a TCP address, as ADDRESS:PORT.</source>
        <translation>请给出 UDP 或 TCP 地址，格式为 地址:端口。</translation>
    </message>
    <message>
        <source>The VISCA bridge stays off. %1</source>
        <translation>VISCA 桥接保持关闭。%1</translation>
    </message>
    <message>
        <source>VISCA controller connected: %1</source>
        <translation>VISCA 控制器已连接：%1</translation>
    </message>
    <message>
        <source>VISCA controller gone: %1</source>
        <translation>VISCA 控制器已断开：%1</translation>
    </message>
    <message>
        <source>Off. When on, studio controllers (Companion, OBS, vMix, joysticks) steer the camera; at 127.0.0.1 only those on this computer.</source>
        <translation>关闭。开启后，演播室控制器（Companion、OBS、vMix、摇杆）可操控摄像头；地址为 127.0.0.1 时仅限本机上的控制器。</translation>
    </message>
    <message>
        <source>Listening on %1.</source>
        <translation>正在监听 %1。</translation>
    </message>
    <message>
        <source> and </source>
        <translation> 和 </translation>
    </message>
    <message>
        <source> Any host on that network can steer the camera.</source>
        <translation>该网络中的任何主机都可以操控摄像头。</translation>
    </message>
    <message>
        <source>
No controller connected yet.</source>
        <translation>
尚未连接控制器。</translation>
    </message>
    <message>
        <source>
Connected: %1</source>
        <translation>
已连接：%1</translation>
    </message>
    <message>
        <source>, </source>
        <translation>、</translation>
    </message>
    <message>
        <source>VISCA on</source>
        <translation>VISCA 已开启</translation>
    </message>
    <message>
        <source>● VISCA: 1 controller</source>
        <translation>● VISCA：1 个控制器</translation>
    </message>
    <message>
        <source>● VISCA: %1 controllers</source>
        <translation>● VISCA：%1 个控制器</translation>
    </message>
</context>
<context>
    <name>MyViewController</name>
    <message>
        <source>Camera</source>
        <translation>摄像头</translation>
    </message>
    <message>
        <source>Camera control</source>
        <translation>摄像头控制</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>设置</translation>
    </message>
    <message>
        <source>Vertical Flip</source>
        <translation>垂直翻转</translation>
    </message>
    <message>
        <source>Horizontal Flip</source>
        <translation>水平翻转</translation>
    </message>
    <message>
        <source>Brightness</source>
        <translation>亮度</translation>
    </message>
    <message>
        <source>Contrast</source>
        <translation>对比度</translation>
    </message>
    <message>
        <source>Red shift</source>
        <translation>红色偏移</translation>
    </message>
    <message>
        <source>Blue shift</source>
        <translation>蓝色偏移</translation>
    </message>
    <message>
        <source>Audio</source>
        <translation>音频</translation>
    </message>
    <message>
        <source>Audio Algo</source>
        <translation>音频算法</translation>
    </message>
    <message>
        <source>About</source>
        <translation>关于</translation>
    </message>
    <message>
        <source>QUARVEL Webcam Console

Steer the camera, tune its picture and sound, watch and record its video and keep its firmware up to date.

Pick a camera in the list at the bottom of the window.</source>
        <translation>QUARVEL Webcam Console

操控摄像头，调节画面和声音，观看并录制视频，并让固件保持最新。

请在窗口底部的列表中选择一个摄像头。</translation>
    </message>
    <message>
        <source>Keyboard shortcuts</source>
        <translation>键盘快捷键</translation>
    </message>
    <message>
        <source>VISCA over IP</source>
        <translation>VISCA over IP</translation>
    </message>
    <message>
        <source>Where controllers send VISCA over IP datagrams (Sony&apos;s header or raw VISCA)</source>
        <translation>控制器发送 VISCA over IP 数据报的地址（Sony 报头或原始 VISCA）</translation>
    </message>
    <message>
        <source>ADDRESS:PORT</source>
        <translation>地址:端口</translation>
    </message>
    <message>
        <source>Where controllers connect for raw VISCA over TCP</source>
        <translation>控制器通过 TCP 连接以发送原始 VISCA 的地址</translation>
    </message>
    <message>
        <source>Gamepad</source>
        <translation>游戏手柄</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>信息</translation>
    </message>
    <message>
        <source>No video</source>
        <translation>无视频</translation>
    </message>
    <message>
        <source>Video Preview</source>
        <translation>视频预览</translation>
    </message>
    <message>
        <source>RTSP stream</source>
        <translation>RTSP 流</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>地址</translation>
    </message>
    <message>
        <source>Where the RTSP server listens for players (OBS, VLC, vMix)</source>
        <translation>RTSP 服务器等待播放器连接的地址（OBS、VLC、vMix）</translation>
    </message>
    <message>
        <source>The address a player opens</source>
        <translation>播放器打开的地址</translation>
    </message>
</context>
<context>
    <name>PresetRow</name>
    <message>
        <source>Preset %1: click to go there; hold or right-click to store the lens position in its place (key %1, Ctrl+%1)</source>
        <translation>预置位 %1：单击前往；按住或右键单击可在此保存镜头位置（按键 %1，Ctrl+%1）</translation>
    </message>
    <message>
        <source>Preset %1 is not set: hold or right-click to store the lens position (Ctrl+%1)</source>
        <translation>预置位 %1 未设置：按住或右键单击可保存镜头位置（Ctrl+%1）</translation>
    </message>
    <message>
        <source>Preset %1</source>
        <translation>预置位 %1</translation>
    </message>
    <message>
        <source>Preset %1, not set</source>
        <translation>预置位 %1，未设置</translation>
    </message>
</context>
<context>
    <name>ViewController</name>
    <message>
        <source>Advanced settings</source>
        <translation>高级设置</translation>
    </message>
    <message>
        <source>Camera</source>
        <translation>摄像头</translation>
    </message>
    <message>
        <source>The camera to open: its name, or its unique ID</source>
        <translation>要打开的摄像头：名称或唯一 ID</translation>
    </message>
    <message>
        <source>Open camera</source>
        <translation>打开摄像头</translation>
    </message>
    <message>
        <source>Software version</source>
        <translation>软件版本</translation>
    </message>
    <message>
        <source>No picture</source>
        <translation>无画面</translation>
    </message>
    <message>
        <source>Image tuning</source>
        <translation>图像调校</translation>
    </message>
    <message>
        <source>Exposure compensation</source>
        <translation>曝光补偿</translation>
    </message>
    <message>
        <source>Red gain</source>
        <translation>红色增益</translation>
    </message>
    <message>
        <source>Blue gain</source>
        <translation>蓝色增益</translation>
    </message>
    <message>
        <source>Dynamic range compression</source>
        <translation>动态范围压缩</translation>
    </message>
    <message>
        <source>2D noise reduction</source>
        <translation>2D 降噪</translation>
    </message>
    <message>
        <source>3D noise reduction</source>
        <translation>3D 降噪</translation>
    </message>
    <message>
        <source>Picture style</source>
        <translation>画面风格</translation>
    </message>
    <message>
        <source>Normal</source>
        <translation>标准</translation>
    </message>
    <message>
        <source>Clarity</source>
        <translation>清晰</translation>
    </message>
    <message>
        <source>Bright</source>
        <translation>明亮</translation>
    </message>
    <message>
        <source>PC</source>
        <translation>PC</translation>
    </message>
    <message>
        <source>Clarity LED</source>
        <translation>清晰 LED</translation>
    </message>
    <message>
        <source>Face</source>
        <translation>人脸</translation>
    </message>
    <message>
        <source>Default</source>
        <translation>默认</translation>
    </message>
    <message>
        <source>Restore defaults</source>
        <translation>恢复默认</translation>
    </message>
    <message>
        <source>Standard UVC controls</source>
        <translation>标准 UVC 控制</translation>
    </message>
    <message>
        <source>Brightness</source>
        <translation>亮度</translation>
    </message>
    <message>
        <source>Contrast</source>
        <translation>对比度</translation>
    </message>
    <message>
        <source>Hue</source>
        <translation>色调</translation>
    </message>
    <message>
        <source>Saturation</source>
        <translation>饱和度</translation>
    </message>
    <message>
        <source>Sharpness</source>
        <translation>锐度</translation>
    </message>
    <message>
        <source>Gamma</source>
        <translation>伽马</translation>
    </message>
    <message>
        <source>White balance</source>
        <translation>白平衡</translation>
    </message>
    <message>
        <source>Auto</source>
        <translation>自动</translation>
    </message>
    <message>
        <source>Backlight compensation</source>
        <translation>背光补偿</translation>
    </message>
    <message>
        <source>Gain</source>
        <translation>增益</translation>
    </message>
    <message>
        <source>Zoom</source>
        <translation>变焦</translation>
    </message>
    <message>
        <source>Focus</source>
        <translation>对焦</translation>
    </message>
    <message>
        <source>Exposure</source>
        <translation>曝光</translation>
    </message>
    <message>
        <source>Pan (°)</source>
        <translation>水平转动 (°)</translation>
    </message>
    <message>
        <source>Tilt (°)</source>
        <translation>垂直俯仰 (°)</translation>
    </message>
    <message>
        <source>Power line frequency</source>
        <translation>电源频率</translation>
    </message>
    <message>
        <source>Defaults</source>
        <translation>默认值</translation>
    </message>
    <message>
        <source>Switches</source>
        <translation>开关</translation>
    </message>
    <message>
        <source>Audio</source>
        <translation>音频</translation>
    </message>
    <message>
        <source>Audio algorithm</source>
        <translation>音频算法</translation>
    </message>
    <message>
        <source>Vertical flip</source>
        <translation>垂直翻转</translation>
    </message>
    <message>
        <source>Horizontal flip</source>
        <translation>水平翻转</translation>
    </message>
    <message>
        <source>Anti-flicker</source>
        <translation>防闪烁</translation>
    </message>
    <message>
        <source>On</source>
        <translation>开</translation>
    </message>
    <message>
        <source>Profile</source>
        <translation>配置档案</translation>
    </message>
    <message>
        <source>Save profile…</source>
        <translation>保存配置档案…</translation>
    </message>
    <message>
        <source>Saves the camera&apos;s picture and tuning settings in a file.</source>
        <translation>将摄像头的画面和调校设置保存到文件中。</translation>
    </message>
    <message>
        <source>Load profile…</source>
        <translation>加载配置档案…</translation>
    </message>
    <message>
        <source>Writes the settings of a profile file into the camera.</source>
        <translation>将配置档案文件中的设置写入摄像头。</translation>
    </message>
    <message>
        <source>Apply this profile when this camera connects</source>
        <translation>此摄像头连接时应用此配置档案</translation>
    </message>
</context>
<context>
    <name>quarvel::AdvPreview</name>
    <message>
        <source>no capture device %1</source>
        <translation>没有采集设备 %1</translation>
    </message>
</context>
<context>
    <name>quarvel::ConsoleRtsp</name>
    <message>
        <source>Address players open</source>
        <translation>播放器打开的地址</translation>
    </message>
    <message>
        <source>The RTSP stream stays off. %1</source>
        <translation>RTSP 流保持关闭。%1</translation>
    </message>
    <message>
        <source>RTSP stream</source>
        <translation>RTSP 流</translation>
    </message>
    <message>
        <source>Off. When on, players and mixers (OBS, VLC, vMix) watch the camera&apos;s picture and sound; at 127.0.0.1 only those on this computer.</source>
        <translation>关闭。开启后，播放器和切换台（OBS、VLC、vMix）可观看摄像头的画面并收听其声音；地址为 127.0.0.1 时仅限本机上的播放器。</translation>
    </message>
    <message>
        <source>On. The camera is shared while its preview runs.</source>
        <translation>开启。预览运行期间共享摄像头。</translation>
    </message>
    <message>
        <source>Picture and sound.</source>
        <translation>画面和声音。</translation>
    </message>
    <message>
        <source>Picture only: the camera has no microphone.</source>
        <translation>仅画面：摄像头没有麦克风。</translation>
    </message>
    <message>
        <source>Any host on that network can watch the camera.</source>
        <translation>该网络上的任何主机都能观看摄像头。</translation>
    </message>
    <message>
        <source>No player connected yet.</source>
        <translation>尚无播放器连接。</translation>
    </message>
    <message>
        <source>Players connected: %1</source>
        <translation>已连接的播放器：%1</translation>
    </message>
</context>
<context>
    <name>quarvel::CustomWindow</name>
    <message>
        <source>QUARVEL Webcam Console</source>
        <translation>QUARVEL Webcam Console</translation>
    </message>
</context>
<context>
    <name>quarvel::FilePanels</name>
    <message>
        <source>All files (*)</source>
        <translation>所有文件 (*)</translation>
    </message>
</context>
<context>
    <name>quarvel::FullWindowPreview</name>
    <message>
        <source>Full-window preview: Esc or F11 gives the window back</source>
        <translation>全窗口预览：按 Esc 或 F11 恢复窗口</translation>
    </message>
</context>
<context>
    <name>quarvel::GamepadMapping</name>
    <message>
        <source>Left stick</source>
        <translation>左摇杆</translation>
    </message>
    <message>
        <source>pan and tilt; the further it is pushed, the faster (a dead zone around the centre)</source>
        <translation>水平转动和俯仰；推得越远越快（中心有一段死区）</translation>
    </message>
    <message>
        <source>Right stick up/down</source>
        <translation>右摇杆上/下</translation>
    </message>
    <message>
        <source>zoom in (up) and out (down), the speed from the deflection</source>
        <translation>放大（上）和缩小（下），速度取决于偏移量</translation>
    </message>
    <message>
        <source>Right trigger</source>
        <translation>右扳机</translation>
    </message>
    <message>
        <source>zoom in, the speed from how far it is pulled</source>
        <translation>放大，速度取决于扣下的程度</translation>
    </message>
    <message>
        <source>Left trigger</source>
        <translation>左扳机</translation>
    </message>
    <message>
        <source>zoom out, the speed from how far it is pulled</source>
        <translation>缩小，速度取决于扣下的程度</translation>
    </message>
    <message>
        <source>D-pad</source>
        <translation>方向键</translation>
    </message>
    <message>
        <source>a short step each press, as a click on the console&apos;s pad</source>
        <translation>每按一次移动一小步，如同单击控制台的方向盘</translation>
    </message>
    <message>
        <source>A, B, X, Y</source>
        <translation>A、B、X、Y</translation>
    </message>
    <message>
        <source>go to preset 1, 2, 3, 4</source>
        <translation>前往预置位 1、2、3、4</translation>
    </message>
    <message>
        <source>Right shoulder + A, B, X, Y</source>
        <translation>右肩键 + A、B、X、Y</translation>
    </message>
    <message>
        <source>go to preset 5, 6, 7, 8</source>
        <translation>前往预置位 5、6、7、8</translation>
    </message>
    <message>
        <source>Left shoulder held + a preset&apos;s buttons</source>
        <translation>按住左肩键 + 预置位按键</translation>
    </message>
    <message>
        <source>store the lens position as that preset if it is empty; a set preset is replaced only when the button is held for 2 s</source>
        <translation>若该预置位为空，则将镜头位置保存为该预置位；已设置的预置位只有在按住按键 2 秒后才会被替换</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>开始键</translation>
    </message>
    <message>
        <source>centre the lens (home)</source>
        <translation>镜头回中（原位）</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>返回键</translation>
    </message>
    <message>
        <source>auto focus on or off</source>
        <translation>开启或关闭自动对焦</translation>
    </message>
</context>
<context>
    <name>quarvel::LLCustomBtn</name>
    <message>
        <source>on</source>
        <translation>开</translation>
    </message>
    <message>
        <source>off</source>
        <translation>关</translation>
    </message>
</context>
<context>
    <name>quarvel::MyPopopButton</name>
    <message>
        <source>No camera selected</source>
        <translation>未选择摄像头</translation>
    </message>
    <message>
        <source>%1 connected</source>
        <translation>%1 已连接</translation>
    </message>
</context>
<context>
    <name>quarvel::MyViewController</name>
    <message>
        <source>on connect</source>
        <translation>连接时</translation>
    </message>
    <message>
        <source>Applying profile %1 to %2…</source>
        <translation>正在将配置档案 %1 应用到 %2…</translation>
    </message>
    <message>
        <source>No camera selected</source>
        <translation>未选择摄像头</translation>
    </message>
    <message>
        <source>No camera found</source>
        <translation>未找到摄像头</translation>
    </message>
    <message>
        <source>Plug a QUARVEL camera into a USB port: it appears here by itself.</source>
        <translation>将 QUARVEL 摄像头插入 USB 接口：它会自动出现在这里。</translation>
    </message>
    <message>
        <source>If one is plugged in, you may need the right to use it:</source>
        <translation>如果已经插入，您可能需要使用它的权限：</translation>
    </message>
    <message>
        <source>join the video group, then log in again: %1</source>
        <translation>请加入 video 组，然后重新登录：%1</translation>
    </message>
    <message>
        <source>To try the console without a camera, start it with %1.</source>
        <translation>若要在没有摄像头的情况下试用控制台，请使用 %1 启动。</translation>
    </message>
    <message>
        <source>Advanced settings</source>
        <translation>高级设置</translation>
    </message>
    <message>
        <source>Restore to factory settings</source>
        <translation>恢复出厂设置</translation>
    </message>
    <message>
        <source>Upgrade</source>
        <translation>升级</translation>
    </message>
    <message>
        <source>Get information</source>
        <translation>获取信息</translation>
    </message>
    <message>
        <source>Camera connected</source>
        <translation>摄像头已连接</translation>
    </message>
    <message>
        <source>No Camera detected</source>
        <translation>未检测到摄像头</translation>
    </message>
    <message>
        <source>Tilt up</source>
        <translation>向上俯仰</translation>
    </message>
    <message>
        <source>Tilt up (↑; hold to keep moving)</source>
        <translation>向上俯仰（↑；按住可持续移动）</translation>
    </message>
    <message>
        <source>Pan left</source>
        <translation>向左转动</translation>
    </message>
    <message>
        <source>Pan left (←; hold to keep moving)</source>
        <translation>向左转动（←；按住可持续移动）</translation>
    </message>
    <message>
        <source>Home</source>
        <translation>Home</translation>
    </message>
    <message>
        <source>Centre the lens (Home)</source>
        <translation>镜头回中（Home）</translation>
    </message>
    <message>
        <source>Pan right</source>
        <translation>向右转动</translation>
    </message>
    <message>
        <source>Pan right (→; hold to keep moving)</source>
        <translation>向右转动（→；按住可持续移动）</translation>
    </message>
    <message>
        <source>Tilt down</source>
        <translation>向下俯仰</translation>
    </message>
    <message>
        <source>Tilt down (↓; hold to keep moving)</source>
        <translation>向下俯仰（↓；按住可持续移动）</translation>
    </message>
    <message>
        <source>Zoom in</source>
        <translation>放大</translation>
    </message>
    <message>
        <source>Zoom in (+; hold to keep zooming)</source>
        <translation>放大（+；按住可持续变焦）</translation>
    </message>
    <message>
        <source>Zoom out</source>
        <translation>缩小</translation>
    </message>
    <message>
        <source>Zoom out (−; hold to keep zooming)</source>
        <translation>缩小（−；按住可持续变焦）</translation>
    </message>
    <message>
        <source>Vertical flip</source>
        <translation>垂直翻转</translation>
    </message>
    <message>
        <source>Horizontal flip</source>
        <translation>水平翻转</translation>
    </message>
    <message>
        <source>Anti-flicker</source>
        <translation>防闪烁</translation>
    </message>
    <message>
        <source>Audio</source>
        <translation>音频</translation>
    </message>
    <message>
        <source>Audio algorithm</source>
        <translation>音频算法</translation>
    </message>
    <message>
        <source>VISCA over IP</source>
        <translation>VISCA over IP</translation>
    </message>
    <message>
        <source>Gamepad</source>
        <translation>游戏手柄</translation>
    </message>
    <message>
        <source>Video preview</source>
        <translation>视频预览</translation>
    </message>
    <message>
        <source>Video preview on or off (P)</source>
        <translation>开启或关闭视频预览（P）</translation>
    </message>
    <message>
        <source>Speaker</source>
        <translation>扬声器</translation>
    </message>
    <message>
        <source>Speaker volume</source>
        <translation>扬声器音量</translation>
    </message>
    <message>
        <source>Microphone</source>
        <translation>麦克风</translation>
    </message>
    <message>
        <source>Microphone volume</source>
        <translation>麦克风音量</translation>
    </message>
    <message>
        <source>Snapshot</source>
        <translation>快照</translation>
    </message>
    <message>
        <source>Take a still (S)</source>
        <translation>拍摄静态图片（S）</translation>
    </message>
    <message>
        <source>Record</source>
        <translation>录制</translation>
    </message>
    <message>
        <source>Start or stop a recording (R)</source>
        <translation>开始或停止录制（R）</translation>
    </message>
    <message>
        <source>Brightness</source>
        <translation>亮度</translation>
    </message>
    <message>
        <source>Contrast</source>
        <translation>对比度</translation>
    </message>
    <message>
        <source>Red shift</source>
        <translation>红色偏移</translation>
    </message>
    <message>
        <source>Blue shift</source>
        <translation>蓝色偏移</translation>
    </message>
    <message>
        <source>Camera</source>
        <translation>摄像头</translation>
    </message>
    <message>
        <source>Device information</source>
        <translation>设备信息</translation>
    </message>
    <message>
        <source>VISCA UDP address</source>
        <translation>VISCA UDP 地址</translation>
    </message>
    <message>
        <source>VISCA TCP address</source>
        <translation>VISCA TCP 地址</translation>
    </message>
    <message>
        <source>Camera control</source>
        <translation>摄像头控制</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>设置</translation>
    </message>
    <message>
        <source>Vertical Flip</source>
        <translation>垂直翻转</translation>
    </message>
    <message>
        <source>Horizontal Flip</source>
        <translation>水平翻转</translation>
    </message>
    <message>
        <source>Version %1

Diagnostic log:
%2</source>
        <translation>版本 %1

诊断日志：
%2</translation>
    </message>
    <message>
        <source>not kept (it goes to the terminal with --verbose)</source>
        <translation>不保留（使用 --verbose 时输出到终端）</translation>
    </message>
    <message>
        <source>While you type in a text field, the digits, S, R, P and the pad&apos;s keys are the field&apos;s; Ctrl+digits and F11 always work.</source>
        <translation>在文本框中输入时，数字、S、R、P 和方向盘按键归文本框使用；Ctrl+数字和 F11 始终有效。</translation>
    </message>
    <message>
        <source>VISCA over IP: studio controllers steer the camera</source>
        <translation>VISCA over IP：演播室控制器操控摄像头</translation>
    </message>
    <message>
        <source>Gamepad: a gamepad steers the camera, also while another window is in front</source>
        <translation>游戏手柄：游戏手柄操控摄像头，即使其他窗口在前台也可以</translation>
    </message>
    <message>
        <source>| Check for updates</source>
        <translation>| 检查更新</translation>
    </message>
    <message>
        <source>Audio Algo</source>
        <translation>音频算法</translation>
    </message>
    <message>
        <source>Video Preview</source>
        <translation>视频预览</translation>
    </message>
    <message>
        <source>Get device info failed!</source>
        <translation>获取设备信息失败！</translation>
    </message>
    <message>
        <source>Notice</source>
        <translation>提示</translation>
    </message>
    <message>
        <source>Reboot to Switch Audio?</source>
        <translation>重启以切换音频？</translation>
    </message>
    <message>
        <source>Restore to default settings?</source>
        <translation>恢复默认设置？</translation>
    </message>
    <message>
        <source>The camera delivered no picture; nothing was saved.</source>
        <translation>摄像头没有提供画面；未保存任何内容。</translation>
    </message>
    <message>
        <source>The picture could not be saved to %1: %2</source>
        <translation>无法将图片保存到 %1：%2</translation>
    </message>
    <message>
        <source>no capture device for this camera</source>
        <translation>此摄像头没有采集设备</translation>
    </message>
    <message>
        <source>保存图片</source>
        <translation>保存图片</translation>
    </message>
    <message>
        <source>选择图片保存地址</source>
        <translation>选择图片保存地址</translation>
    </message>
    <message>
        <source>保存视频</source>
        <translation>保存视频</translation>
    </message>
    <message>
        <source>选择视频保存地址</source>
        <translation>选择视频保存地址</translation>
    </message>
    <message>
        <source>the preview is not running</source>
        <translation>预览未运行</translation>
    </message>
    <message>
        <source>no scratch folder in %1</source>
        <translation>%1 中没有临时文件夹</translation>
    </message>
    <message>
        <source>Recording</source>
        <translation>录制</translation>
    </message>
    <message>
        <source>The recording could not start: %1</source>
        <translation>无法开始录制：%1</translation>
    </message>
    <message>
        <source>The recording failed (%1). What was recorded is kept in %2</source>
        <translation>录制失败（%1）。已录制的内容保存在 %2</translation>
    </message>
    <message>
        <source>The recording could not be moved to %1 (%2). It is kept in %3</source>
        <translation>无法将录像移动到 %1（%2）。它保存在 %3</translation>
    </message>
    <message>
        <source>Recordings recovered</source>
        <translation>已恢复录像</translation>
    </message>
    <message>
        <source>%1 (%2 s)</source>
        <translation>%1（%2 秒）</translation>
    </message>
    <message>
        <source>, not beside %1: %2</source>
        <translation>，不在 %1 旁边：%2</translation>
    </message>
    <message>
        <source>A recording left unfinished when the console last stopped was recovered to:
</source>
        <translation>控制台上次停止时未完成的一段录像已恢复到：
</translation>
    </message>
    <message>
        <source>Recordings left unfinished when the console last stopped were recovered to:
</source>
        <translation>控制台上次停止时未完成的录像已恢复到：
</translation>
    </message>
    <message>
        <source>A recording left unfinished could not be recovered and is kept:
</source>
        <translation>一段未完成的录像无法恢复，已保留：
</translation>
    </message>
    <message>
        <source>These recordings left unfinished could not be recovered and are kept:
</source>
        <translation>这些未完成的录像无法恢复，已保留：
</translation>
    </message>
    <message>
        <source>Camera in use - preview is not avialable</source>
        <translation>摄像头正在使用中 - 无法预览</translation>
    </message>
    <message>
        <source>Preset %1</source>
        <translation>预置位 %1</translation>
    </message>
    <message>
        <source>The camera&apos;s firmware is being upgraded: its presets wait until it is back</source>
        <translation>摄像头正在升级固件：预置位需等它恢复后才能使用</translation>
    </message>
    <message>
        <source>Preset %1 is set. Store where the camera points now in its place?</source>
        <translation>预置位 %1 已设置。要用摄像头当前的朝向替换它吗？</translation>
    </message>
    <message>
        <source>Camera settings</source>
        <translation>摄像头设置</translation>
    </message>
    <message>
        <source>Preset %1 was not stored: %2</source>
        <translation>预置位 %1 未保存：%2</translation>
    </message>
    <message>
        <source>Preset %1 stored</source>
        <translation>预置位 %1 已保存</translation>
    </message>
    <message>
        <source>Preset %1 is not set: hold its button, or press Ctrl+%1, to store it</source>
        <translation>预置位 %1 未设置：按住其按钮或按 Ctrl+%1 即可保存</translation>
    </message>
    <message>
        <source>Preset %1 not reached: %2</source>
        <translation>未到达预置位 %1：%2</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>警告</translation>
    </message>
    <message>
        <source>Upgrade file not found!</source>
        <translation>未找到升级文件！</translation>
    </message>
    <message>
        <source>Do not disconnect the power supply and USB during the upgrade process！！</source>
        <translation>升级过程中请勿断开电源和 USB！！</translation>
    </message>
    <message>
        <source>An upgrade is already running. Wait until the camera has restarted, then start the next one.</source>
        <translation>已有升级正在进行。请等待摄像头重启后再开始下一次升级。</translation>
    </message>
    <message>
        <source>Config Upgrade Error!</source>
        <translation>配置升级错误！</translation>
    </message>
    <message>
        <source>MTD Upgrade Error!</source>
        <translation>MTD 升级错误！</translation>
    </message>
    <message>
        <source>Upgrade files (*.pkg *.img *.gz)</source>
        <translation>升级文件 (*.pkg *.img *.gz)</translation>
    </message>
    <message>
        <source>Auto Upgrade</source>
        <translation>自动升级</translation>
    </message>
    <message>
        <source>The firmware was written, but the camera has not come back within %1 s of its restart. Unplug it and plug it in again; once it is listed, &quot;Get information&quot; shows its new version.</source>
        <translation>固件已写入，但摄像头重启后 %1 秒内没有恢复。请拔下后重新插入；它出现在列表中后，“获取信息”会显示其新版本。</translation>
    </message>
    <message>
        <source>RTSP stream</source>
        <translation>RTSP 流</translation>
    </message>
    <message>
        <source>RTSP address</source>
        <translation>RTSP 地址</translation>
    </message>
    <message>
        <source>RTSP stream: players and mixers watch the camera</source>
        <translation>RTSP 流：播放器和切换台观看摄像头</translation>
    </message>
</context>
<context>
    <name>quarvel::Shortcuts</name>
    <message>
        <source>Pan and tilt; hold to keep moving</source>
        <translation>水平转动和俯仰；按住可持续移动</translation>
    </message>
    <message>
        <source>Zoom in and out</source>
        <translation>放大和缩小</translation>
    </message>
    <message>
        <source>Home</source>
        <translation>Home</translation>
    </message>
    <message>
        <source>Centre the lens</source>
        <translation>镜头回中</translation>
    </message>
    <message>
        <source>Go to a preset</source>
        <translation>前往预置位</translation>
    </message>
    <message>
        <source>Ctrl+1 … Ctrl+9</source>
        <translation>Ctrl+1 … Ctrl+9</translation>
    </message>
    <message>
        <source>Store the lens position as a preset</source>
        <translation>将镜头位置保存为预置位</translation>
    </message>
    <message>
        <source>Take a still</source>
        <translation>拍摄静态图片</translation>
    </message>
    <message>
        <source>Start or stop a recording</source>
        <translation>开始或停止录制</translation>
    </message>
    <message>
        <source>Switch the preview on or off</source>
        <translation>开启或关闭预览</translation>
    </message>
    <message>
        <source>Full-window preview; Esc leaves it</source>
        <translation>全窗口预览；按 Esc 退出</translation>
    </message>
</context>
<context>
    <name>quarvel::ShowAlert</name>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
</context>
<context>
    <name>quarvel::Switch</name>
    <message>
        <source>%1: on</source>
        <translation>%1：开</translation>
    </message>
    <message>
        <source>%1: off</source>
        <translation>%1：关</translation>
    </message>
</context>
<context>
    <name>quarvel::ViewController</name>
    <message>
        <source>Choose a camera to open.</source>
        <translation>请选择要打开的摄像头。</translation>
    </message>
    <message>
        <source>No camera called &quot;%1&quot; is connected.</source>
        <translation>没有名为“%1”的摄像头连接。</translation>
    </message>
    <message>
        <source>Notice</source>
        <translation>提示</translation>
    </message>
    <message>
        <source> The page keeps its camera.</source>
        <translation>页面保留当前摄像头。</translation>
    </message>
    <message>
        <source>Get device info failed!</source>
        <translation>获取设备信息失败！</translation>
    </message>
    <message>
        <source>Advanced settings</source>
        <translation>高级设置</translation>
    </message>
    <message>
        <source>%1 on</source>
        <translation>%1 开</translation>
    </message>
    <message>
        <source>%1 off</source>
        <translation>%1 关</translation>
    </message>
    <message>
        <source>%1 was not applied: %2</source>
        <translation>%1 未应用：%2</translation>
    </message>
    <message>
        <source>%1 was applied: the camera took 1 setting.</source>
        <translation>%1 已应用：摄像头接受了 1 项设置。</translation>
    </message>
    <message>
        <source>%1 was applied: the camera took %2 settings.</source>
        <translation>%1 已应用：摄像头接受了 %2 项设置。</translation>
    </message>
    <message>
        <source>

Not written:
</source>
        <translation>

未写入：
</translation>
    </message>
    <message>
        <source>Profile %1 not applied: %2</source>
        <translation>配置档案 %1 未应用：%2</translation>
    </message>
    <message>
        <source>Profile %1 applied to %2</source>
        <translation>配置档案 %1 已应用到 %2</translation>
    </message>
    <message>
        <source>; 1 setting not written</source>
        <translation>；1 项设置未写入</translation>
    </message>
    <message>
        <source>; %1 settings not written</source>
        <translation>；%1 项设置未写入</translation>
    </message>
    <message>
        <source> (saved from other software)</source>
        <translation>（由其他软件保存）</translation>
    </message>
    <message>
        <source>On connect: %1</source>
        <translation>连接时：%1</translation>
    </message>
    <message>
        <source>a profile</source>
        <translation>一个配置档案</translation>
    </message>
    <message>
        <source>On this page: %1</source>
        <translation>本页：%1</translation>
    </message>
    <message>
        <source>Save the camera&apos;s settings, or load a profile.</source>
        <translation>保存摄像头的设置，或加载配置档案。</translation>
    </message>
    <message>
        <source>Open a camera to save or load a profile.</source>
        <translation>请打开一个摄像头以保存或加载配置档案。</translation>
    </message>
    <message>
        <source>cameras.json cannot be read.</source>
        <translation>无法读取 cameras.json。</translation>
    </message>
    <message>
        <source>Camera settings</source>
        <translation>摄像头设置</translation>
    </message>
    <message>
        <source>Save profile</source>
        <translation>保存配置档案</translation>
    </message>
    <message>
        <source>Reading the camera&apos;s settings…</source>
        <translation>正在读取摄像头的设置…</translation>
    </message>
    <message>
        <source>Profile not saved</source>
        <translation>配置档案未保存</translation>
    </message>
    <message>
        <source>The camera&apos;s %1 picture and tuning settings were saved to %2.</source>
        <translation>摄像头的 %1 项画面和调校设置已保存到 %2。</translation>
    </message>
    <message>
        <source>

The camera did not answer for: %1.</source>
        <translation>

摄像头未应答：%1。</translation>
    </message>
    <message>
        <source>, </source>
        <translation>、</translation>
    </message>
    <message>
        <source>Profile saved</source>
        <translation>配置档案已保存</translation>
    </message>
    <message>
        <source>Load profile</source>
        <translation>加载配置档案</translation>
    </message>
    <message>
        <source>Writing %1 into the camera…</source>
        <translation>正在将 %1 写入摄像头…</translation>
    </message>
    <message>
        <source>The profile also switches %1. The camera applies this only after it restarts.

Write the switch as well?</source>
        <translation>该配置档案还会切换 %1。摄像头只有在重启后才会应用此项。

也写入该开关吗？</translation>
    </message>
    <message>
        <source>The profile also switches %1. The camera applies this only after it restarts.

Write the switches as well?</source>
        <translation>该配置档案还会切换 %1。摄像头只有在重启后才会应用这些项。

也写入这些开关吗？</translation>
    </message>
    <message>
        <source> and </source>
        <translation> 和 </translation>
    </message>
    <message>
        <source>Reboot switches</source>
        <translation>需重启的开关</translation>
    </message>
    <message>
        <source>Profile not loaded</source>
        <translation>配置档案未加载</translation>
    </message>
    <message>
        <source>

Nothing was written.</source>
        <translation>

未写入任何内容。</translation>
    </message>
    <message>
        <source>Profile loaded</source>
        <translation>配置档案已加载</translation>
    </message>
    <message>
        <source>Reboot to Switch H264?</source>
        <translation>重启以切换 H264？</translation>
    </message>
    <message>
        <source>Reboot to Switch Audio?</source>
        <translation>重启以切换音频？</translation>
    </message>
    <message>
        <source>Restore to default settings?</source>
        <translation>恢复默认设置？</translation>
    </message>
</context>
</TS>
