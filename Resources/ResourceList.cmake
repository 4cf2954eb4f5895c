# Embedded files in table order: impulse responses, factory presets, fonts, images.
# The order is part of the product: the cabinet catalogue and the preset installer walk it.

set(KESTRUM_IR_FILES
  "TOLVEN I.wav" "TOLVEN II.wav" "TOLVEN III.wav" "KASDRO I.wav" "KASDRO II.wav"
  "PELUNA I.wav" "MAROVI I.wav" "MAROVI II.wav" "ESKAR I.wav" "ESKAR II.wav"
  "DUVANE I.wav" "DUVANE II.wav" "RILMO II.wav" "RILMO III.wav" "SORVIK I.wav"
  "SORVIK II.wav" "SORVIK III.wav" "NUVERA I.wav" "NUVERA II.wav" "NUVERA III.wav"
  "LOBRIX II.wav" "VERUNA I.wav" "VERUNA II.wav" "HOLBRAN I.wav" "HOLBRAN II.wav"
  "HOLBRAN III.wav")

set(KESTRUM_PRESET_FILES
  "80s Banger.orv" "Big Delay Boy.orv" "Boosted JayCeeEm 800.orv" "Bout To Explode.orv"
  "Clean Thick Chorus.orv" "Default.orv" "Expensive Ambiance.orv" "Fingerpicking.orv"
  "Good Ol RockNRoll.orv" "If These Cleans Could Talk.orv" "In Yo Face Solo.orv"
  "Pop Punk 00s.orv" "Push Dem Mids.orv" "Reverb N Delay.orv" "Rock Beast.orv" "Rockstar.orv"
  "Roomy Brit.orv" "Spanky Funky.orv" "The Warmest Clean.orv" "Thick Rhythm.orv"
  "Through A Telephone.orv" "Tight Metal.orv" "Who Said Rock Solo.orv" "Whole Lotta Beans.orv"
  "QV Bethel Riff.orv" "QV Bethel.orv" "QV Cristaline Clean.orv" "QV Crunch.orv" "QV Hands.orv"
  "QV HiGain Amb Vib.orv" "QV HiGain.orv" "QV Open chords.orv" "QV Solo 1.orv" "QV Solo 2.orv"
  "QV Solo 80s.orv")

set(KESTRUM_FONT_FILES
  "JostBlack.ttf" "MontserratBold.ttf" "MontserratLight.ttf" "MontserratMedium.ttf")

# Pictures of the editor and its pages, drawn by tools/artwork (the user is in the comment).
set(KESTRUM_IMAGE_FILES
  # editor window: tab icons, tuner button, background
  "DRAVO_ICON_AMP_OFF.png" "DRAVO_ICON_AMP_ON.png" "DRAVO_ICON_CAB_OFF.png" "DRAVO_ICON_CAB_ON.png"
  "DRAVO_ICON_PED_OFF.png" "DRAVO_ICON_PED_ON.png" "DRAVO_ICON_SFX_OFF.png" "DRAVO_ICON_SFX_ON.png"
  "TUNER_ICON.png" "DRAVO_Z0_BG.png"
  # amp page
  "KSTR_CH1_Icon.png" "KSTR_CH2_Icon.png" "KSTR_AMP_OBRON_BG.png" "KSTR_AMP_OBRON_KNOB.png"
  "KSTR_AMP_OBRON_SWITCH.png" "KSTR_AMP_TULIX_BG.png" "KSTR_AMP_TULIX_KNOB.png" "KSTR_AMP_TULIX_SWITCH.png"
  # pedals page
  "KSTR_PEDALS_BG.png" "KSTR_PRONK_KNOB.png" "KSTR_PRONK_LED.png" "KSTR_PRONK_TOGGLE.png" "KSTR_VNT_KNOB.png"
  "KSTR_VNT_LED.png" "KSTR_VNT_TOGGLE.png" "KSTR_TARKO_KNOB.png" "KSTR_TARKO_LED.png" "KSTR_TARKO_SWITCH.png"
  "KSTR_TARKO_TOGGLE.png"
  # cabinet page
  "CAB_BG.png" "CAB_EQLED_ON.png" "CAB_BRASKLED_ON.png" "KSTR_CAB_SLIDER_BLACK.png" "KSTR_CAB_SLIDER_GREEN.png"
  "KSTR_CAB_SLIDER_RED.png"
  # rack page
  "KSTR_RACK_BG.png" "KSTR_RACK_DLY_KNOB.png" "KSTR_RACK_DLY_SWITCH_ON.png" "KSTR_DLY_SYNC.png" "KSTR_DLY_MS.png"
  "KSTR_DLY_CHO.png" "KSTR_RACK_REV_KNOB.png" "KSTR_RACK_REV_SWITCH_ON.png" "KSTR_RACK_CHO_KNOB.png"
  "KSTR_RACK_CHO_LED_ON.png" "KSTR_RACK_CHO_LED_OFF.png" "LED_RACK_CHO_SWITCH_ON.png")

set(KESTRUM_RESOURCES)
foreach(group_dir IN ITEMS "ir:KESTRUM_IR_FILES" "presets:KESTRUM_PRESET_FILES"
                           "fonts:KESTRUM_FONT_FILES" "images:KESTRUM_IMAGE_FILES")
  string(REPLACE ":" ";" parts "${group_dir}")
  list(GET parts 0 sub)
  list(GET parts 1 var)
  foreach(name IN LISTS ${var})
    set(path "${CMAKE_CURRENT_LIST_DIR}/${sub}/${name}")
    # Files are added by the steps that author them; a missing one is simply not embedded yet.
    if(EXISTS "${path}")
      list(APPEND KESTRUM_RESOURCES "${path}")
    endif()
  endforeach()
endforeach()
